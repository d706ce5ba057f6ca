/*
 * Gathers one Script from up to three sources by running ParseScript on each in turn over the same
 * object. LoadScript fixes the order, and the first source that fails stops the rest, with the
 * items taken so far left in the Script. ModuleFolder finds a folder that LoadScript can take.
 */
#include "script_sources.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool LoadFile(const wchar_t* folder, Script* script, ScriptError* error) {
  wchar_t path[MAX_PATH + 16];
  const std::size_t length = wcslen(folder);
  // The two ones are the backslash and the terminating zero. A path that does not fit counts as no
  // file.
  if (length + 1 + wcslen(kScriptFileName) + 1 > sizeof path / sizeof path[0]) return true;
  std::memcpy(path, folder, length * sizeof(wchar_t));
  path[length] = L'\\';
  // sizeof counts bytes and includes the terminating zero, which ends the path.
  std::memcpy(path + length + 1, kScriptFileName, sizeof kScriptFileName);
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  const char kSource[] = "ZELH8sim.txt";
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return true;  // none
    std::snprintf(error->text, sizeof error->text, "%s: the file does not open (error %lu)",
                  kSource, static_cast<unsigned long>(why));
    return false;
  }
  char text[kScriptMaxLength];
  LARGE_INTEGER size{};
  DWORD read = 0;
  // `ok` says that the calls worked, `fits` that the size is within the limit; a file that is too
  // long is never read.
  bool ok = GetFileSizeEx(file, &size) != FALSE;
  const bool fits = ok && size.QuadPart <= static_cast<LONGLONG>(kScriptMaxLength);
  if (fits) ok = ReadFile(file, text, static_cast<DWORD>(size.QuadPart), &read, nullptr) != FALSE;
  // Taken before CloseHandle, which may change the last error.
  const DWORD readError = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (ok && !fits) {
    ScriptTooLong(kSource, static_cast<std::size_t>(size.QuadPart), error);
    return false;
  }
  if (!ok) {
    std::snprintf(error->text, sizeof error->text, "%s: the file cannot be read (error %lu)",
                  kSource, static_cast<unsigned long>(readError));
    return false;
  }
  return ParseScript(text, read, kSource, script, error);
}

bool LoadVariable(Script* script, ScriptError* error) {
  // One more than the limit, for the zero that the call adds, so a script of exactly 8191
  // characters still fits.
  char text[kScriptMaxLength + 1];
  const DWORD size = GetEnvironmentVariableA(kScriptVariable, text, sizeof text);
  if (size == 0) return true;  // unset or empty
  if (size >= sizeof text) {
    ScriptTooLong(kScriptVariable, size - 1, error);  // the size asked for counts the zero
    return false;
  }
  return ParseScript(text, size, kScriptVariable, script, error);
}

}  // namespace

bool LoadScript(const char* defaults, const wchar_t* folder, Script* script, ScriptError* error) {
  if (defaults && !ParseScript(defaults, std::strlen(defaults), "the default script", script, error))
    return false;
  if (folder && !LoadFile(folder, script, error)) return false;
  return LoadVariable(script, error);
}

bool ModuleFolder(const void* address, wchar_t* folder, DWORD size) {
  HMODULE module = nullptr;
  // The reference count stays as it is, so there is no FreeLibrary to make.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return false;
  const DWORD length = GetModuleFileNameW(module, folder, size);
  // A length equal to `size` means that the path was cut.
  if (length == 0 || length >= size) return false;
  wchar_t* slash = wcsrchr(folder, L'\\');
  // The folder keeps no trailing backslash, as LoadFile adds its own: "C:\x.dll" becomes "C:".
  if (!slash) return false;
  *slash = 0;
  return true;
}

}  // namespace sim
