// Loading ZELH8w.dll at run time, as its clients do: the typed cdecl pointers and their
// GetProcAddress look-ups, written once for the tools, tests and benchmark. Header only;
// a program needs nothing but this, the public header and Windows itself.
//
//   zelh8w::Exports dll = zelh8w::Load("ZELH8w.dll");
//   if (!dll.module)        ... LoadLibrary failed: GetLastError() says why
//   if (!dll.Complete())    ... a DLL of that name, without the four exports
//   dll.send(0x60, 0x20, data, 2);
//   zelh8w::Unload(&dll);
#pragma once

#include <windows.h>

#include <string>

#include "ZELH8w.h"

namespace zelh8w {

// The pointer types come from the public declarations, calling convention included, so
// they cannot drift from what the DLL exports.
using LoadedFn = decltype(&H8DLL_loaded);
using SendFn = decltype(&H8SendCommandWData);
using ReadFn = decltype(&H8SendCommandThenRead);
using CombinedFn = decltype(&H8SendCommandWDataThenRead);

struct Exports {
  HMODULE module = nullptr;
  LoadedFn loaded = nullptr;
  SendFn send = nullptr;
  ReadFn read = nullptr;
  CombinedFn combined = nullptr;

  bool Complete() const { return module && loaded && send && read && combined; }
};

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  // Through void*: a direct cast between function pointer types draws -Wcast-function-type.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looks the four exports up in a module that is already loaded.
inline Exports LookUp(HMODULE module) {
  Exports dll;
  dll.module = module;
  if (!module) return dll;
  dll.loaded = Export<LoadedFn>(module, "H8DLL_loaded");
  dll.send = Export<SendFn>(module, "H8SendCommandWData");
  dll.read = Export<ReadFn>(module, "H8SendCommandThenRead");
  dll.combined = Export<CombinedFn>(module, "H8SendCommandWDataThenRead");
  return dll;
}

// LoadLibraryExW(path, flags), then the look-ups. With a full path,
// LOAD_WITH_ALTERED_SEARCH_PATH finds i2cW.dll beside the DLL rather than the program.
inline Exports Load(const wchar_t* path, DWORD flags = 0) {
  return LookUp(LoadLibraryExW(path, nullptr, flags));
}

// The same with the path in UTF-8, which reaches Windows as UTF-16: a folder named in any
// language works, where the ANSI code page would turn its name into question marks.
inline Exports Load(const char* path, DWORD flags = 0) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], n);
  return Load(wide.c_str(), flags);
}

// Frees the module (when there is one) and clears every pointer.
inline void Unload(Exports* dll) {
  if (dll->module) FreeLibrary(dll->module);
  *dll = Exports{};
}

}  // namespace zelh8w
