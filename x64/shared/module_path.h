// The full path of a file beside the module that calls this: the twin finds its helper by
// it, the helper the 32-bit DLL, and the tools the DLL beside them. Found from the
// module's own wide path, never from the working folder or PATH. Nothing allocated, so
// that the twin may call it inside client processes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cwchar>

namespace zelh8w {

// Room for the longest path that Windows takes (a \\?\ path), with its final zero.
constexpr DWORD kPathRoom = 32768;

// `name` (a file name, or a folder and a file: L"ZELH8w32\\ZELH8w32host.exe") in the
// folder of the module that holds this code (a DLL's, or the program's), written into
// `path`, which has room for `room` wide characters. False when the module's path cannot
// be had or the whole does not fit.
inline bool PathBesideThisModule(const wchar_t* name, wchar_t* path, DWORD room) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&PathBesideThisModule), &self))
    return false;
  const DWORD n = GetModuleFileNameW(self, path, room);
  if (n == 0 || n >= room) return false;  // n == room: cut short
  wchar_t* slash = std::wcsrchr(path, L'\\');
  const std::size_t size = std::wcslen(name) + 1;
  if (!slash || static_cast<std::size_t>(slash + 1 - path) + size > room) return false;
  std::wmemcpy(slash + 1, name, size);
  return true;
}

}  // namespace zelh8w
