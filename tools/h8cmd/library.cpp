#include "library.h"

#include <cwchar>

#include "doctor_verdicts.h"
#include "file_checks.h"
#include "module_path.h"
#include "output.h"
#include "utf8.h"

namespace h8cmd {

std::string LibraryPath(const Options& options) {
  // The altered search order, which finds i2cW.dll beside the DLL, needs a full path.
  if (!options.dllPath.empty()) return text::FullPath(options.dllPath);
  std::wstring path(zelh8w::kPathRoom, L'\0');
  // Without a path of its own (it cannot be had), the bare name: the search order finds it.
  if (!zelh8w::PathBesideThisModule(L"ZELH8w.dll", &path[0], zelh8w::kPathRoom))
    return "ZELH8w.dll";
  return text::Utf8(path.c_str(), std::wcslen(path.c_str()));
}

int Fail(const Options& options, int code, const char* error, const std::string& message,
         JsonObject line) {
  if (options.json) {
    line["error"] = error;
    line["message"] = message;
    PrintJson(line);
  }
  text::WriteLine(stderr, "h8cmd: " + message);
  return code;
}

int Fail(const Options& options, int code, const char* error, const std::string& message) {
  return Fail(options, code, error, message, JsonLine(options));
}

namespace {

// The doctor's command line for the DLL that `options` name.
std::string DoctorCommand(const Options& options) {
  return options.dllPath.empty() ? "h8cmd doctor"
                                 : "h8cmd doctor --dll \"" + options.dllPath + "\"";
}

// What the doctor would say of the refused load: the file's kind and, for a missing
// module, whether it is the import, looked for where the loader looks.
std::string LoadFailureText(const Options& options, const std::string& path, DWORD error) {
  verdicts::LoadFailure failure;
  failure.path = path;
  failure.error = error;
  failure.file = files::KindOf(path);
  failure.importFound = !files::FindImport(files::Folder(path), L"i2cW.dll").empty();
  const verdicts::LoadCause cause = verdicts::CauseOf(failure);
  std::string text = cause.reason.empty() ? " (" + text::ErrorText(error) + ")"
                                          : " (error " + std::to_string(error) + "): " +
                                                cause.reason;
  if (!cause.hint.empty()) text += "; " + cause.hint;
  // The twin's hint is the doctor's command already.
  if (failure.file != verdicts::FileKind::kSixtyFour)
    text += "; run " + DoctorCommand(options) + " for every check";
  return text;
}

}  // namespace

bool LoadLibraryFor(const Options& options, zelh8w::Library* dll, int* exitCode) {
  // A full path, and its own folder first for what it imports (i2cW.dll).
  const std::string path = LibraryPath(options);
  *dll = zelh8w::Load(path.c_str(), LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll->module) {
    const DWORD error = GetLastError();
    *exitCode = Fail(options, kExitNoLibrary, "no-library",
                     "cannot load " + path + LoadFailureText(options, path, error));
    return false;
  }
  if (!dll->Complete()) {
    *exitCode = Fail(options, kExitNoLibrary, "no-library", path + " lacks the ZELH8w exports");
    zelh8w::Unload(dll);
    return false;
  }
  return true;
}

}  // namespace h8cmd
