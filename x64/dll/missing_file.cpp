#include "missing_file.h"

#include <windows.h>

#include <cwchar>

namespace twin {

namespace {

constexpr DWORD kRoom = 32768;
wchar_t candidate[kRoom + 16];
wchar_t pathVariable[kRoom];

// `folder` (its first `length` characters) joined with `name` names an existing file.
bool IsIn(const wchar_t* folder, std::size_t length, const wchar_t* name) {
  while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) --length;
  if (length == 0 || length + 1 + std::wcslen(name) >= kRoom) return false;
  std::wmemcpy(candidate, folder, length);
  candidate[length] = L'\\';
  std::wcscpy(candidate + length + 1, name);
  const DWORD attributes = GetFileAttributesW(candidate);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool InSystemFolders(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 8];
  // The helper is 32-bit: its system folder is the WoW64 one.
  UINT n = GetSystemWow64DirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH && IsIn(folder, n, name)) return true;
  n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  if (IsIn(folder, n, name)) return true;
  std::wcscpy(folder + n, L"\\System");
  return IsIn(folder, n + 7, name);
}

bool OnPath(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(L"PATH", pathVariable, kRoom);
  if (n == 0 || n >= kRoom) return false;
  for (const wchar_t* entry = pathVariable; *entry;) {
    const wchar_t* end = std::wcschr(entry, L';');
    const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::wcslen(entry);
    if (IsIn(entry, length, name)) return true;
    entry += length + (end ? 1 : 0);
  }
  return false;
}

}  // namespace

MissingFile MissingHelperFile(const wchar_t* helperPath) {
  const wchar_t* slash = std::wcsrchr(helperPath, L'\\');
  if (!slash) return MissingFile::kNone;
  const std::size_t folder = static_cast<std::size_t>(slash - helperPath);
  if (!IsIn(helperPath, folder, L"ZELH8w.dll")) return MissingFile::kLibrary;
  if (IsIn(helperPath, folder, L"i2cW.dll") || InSystemFolders(L"i2cW.dll") ||
      OnPath(L"i2cW.dll"))
    return MissingFile::kNone;
  return MissingFile::kImport;
}

}  // namespace twin
