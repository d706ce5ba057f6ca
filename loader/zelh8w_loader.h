// Loading ZELH8w.dll at run time, as its clients do: the module, its export table
// (zelh8w_exports.h) and the combined export, by GetProcAddress, written once for the
// tools, the twin's helper, the tests and the benchmark. Header only; a program needs
// nothing but this, the public header and Windows itself.
//
//   zelh8w::Library dll = zelh8w::Load("ZELH8w.dll");
//   if (!dll.module)        ... LoadLibrary failed: GetLastError() says why
//   if (!dll.Complete())    ... a DLL of that name, without the four exports
//   dll.send(0x60, 0x20, data, 2);
//   zelh8w::Unload(&dll);
#pragma once

#include <windows.h>

#include <string>

#include "zelh8w_exports.h"

namespace zelh8w {

// A loaded DLL: passed as its Exports where only those three are called.
struct Library : Exports {
  HMODULE module = nullptr;
  CombinedFn combined = nullptr;

  bool Complete() const { return module && loaded && send && read && combined; }
};

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  // Through void*: a direct cast between function pointer types draws -Wcast-function-type.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looks the four exports up in a module that is already loaded. With no module, makes no
// call, so that the last error still says why the load failed.
inline Library LookUp(HMODULE module) {
  Library dll;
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
inline Library Load(const wchar_t* path, DWORD flags = 0) {
  return LookUp(LoadLibraryExW(path, nullptr, flags));
}

// The same with the path in UTF-8, which reaches Windows as UTF-16: a folder named in any
// language works, where the ANSI code page would turn its name into question marks.
inline Library Load(const char* path, DWORD flags = 0) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], n);
  return Load(wide.c_str(), flags);
}

// Frees the module (when there is one) and clears every pointer.
inline void Unload(Library* dll) {
  if (dll->module) FreeLibrary(dll->module);
  *dll = Library{};
}

}  // namespace zelh8w
