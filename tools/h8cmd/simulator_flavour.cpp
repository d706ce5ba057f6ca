#include "simulator_flavour.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "script_sources.h"
#include "utf8.h"

namespace h8cmd {

bool IsSimulatorFlavour(const std::string& path) {
  const std::wstring wide = text::Wide(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, info.data())) return false;
  wchar_t* description = nullptr;
  UINT length = 0;
  // US English, Unicode: the one block that the release's resources carry.
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\FileDescription",
                      reinterpret_cast<void**>(&description), &length) ||
      !description)
    return false;
  return std::wstring(description, length).find(L"simulator flavour") != std::wstring::npos;
}

std::string SimulatorScriptRefusal(const std::string& path) {
  std::wstring folder = text::Wide(path);
  folder.resize(folder.find_last_of(L"\\/") == std::wstring::npos ? 0
                                                                   : folder.find_last_of(L"\\/"));
  // The default goes first in the flavour too; it is never what a refusal names.
  auto script = std::make_unique<sim::Script>();
  sim::ScriptError error{};
  if (sim::LoadScript(nullptr, folder.empty() ? nullptr : folder.c_str(), script.get(), &error))
    return "";
  return error.text;
}

}  // namespace h8cmd
