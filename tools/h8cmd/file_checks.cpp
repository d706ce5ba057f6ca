/*
 * Finds out what lies at a path, and which file the loader would take for an import, without
 * loading anything. KindOf builds on FileExists and ReadMachine to sort a file by its header, and
 * FindImport tries the DLL's own folder before it searches a list of folders. Failures come back
 * as false, a kind or an empty string, not as an error code.
 */
#include "file_checks.h"

#include <cwchar>

#include "utf8.h"

namespace h8cmd::files {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(text::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(text::Wide(path).c_str());
  // The comparison is needed because the invalid value has every bit set, the directory bit
  // included: a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Folder(const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so "a.dll" gives an
  // empty folder.
  return path.substr(0, path.find_last_of("\\/") + 1);
}

bool ReadMachine(const std::string& path, WORD* machine) {
  HANDLE file = CreateFileW(text::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BYTE dos[64] = {};
  BYTE pe[6] = {};
  DWORD got = 0;
  bool ok = ReadFile(file, dos, sizeof dos, &got, nullptr) && got == sizeof dos &&
            dos[0] == 'M' && dos[1] == 'Z';
  if (ok) {
    // Bytes 60 to 63 hold the PE header's offset, lowest byte first: 80 00 00 00 in hex is 128.
    const LONG offset = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 | dos[63] << 24);
    ok = SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         ReadFile(file, pe, sizeof pe, &got, nullptr) && got == sizeof pe && pe[0] == 'P' &&
         pe[1] == 'E' && pe[2] == 0 && pe[3] == 0;
  }
  CloseHandle(file);
  // Written only on success; the bytes 4C 01 give 0x014C.
  if (ok) *machine = static_cast<WORD>(pe[4] | pe[5] << 8);
  return ok;
}

verdicts::FileKind KindOf(const std::string& path) {
  if (!FileExists(path)) return verdicts::FileKind::kMissing;
  WORD machine = 0;
  if (!ReadMachine(path, &machine)) return verdicts::FileKind::kNotWindows;
  if (machine == kMachineI386) return verdicts::FileKind::kThirtyTwo;
  if (machine == kMachineAmd64) return verdicts::FileKind::kSixtyFour;
  return verdicts::FileKind::kNotWindows;
}

// The folder must end with its separator, as Folder returns it.
std::string FindImport(const std::string& dllFolder, const wchar_t* name) {
  const std::string beside = dllFolder + text::Utf8(name, wcslen(name));
  if (FileExists(beside)) return beside;
  wchar_t system[MAX_PATH], windows[MAX_PATH];
  const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  const UINT windowsLength = GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring folders;
  // A length of MAX_PATH or more is the size needed, not a filled buffer, so that folder is left
  // out.
  if (systemLength > 0 && systemLength < MAX_PATH) folders += std::wstring(system) + L";";
  if (windowsLength > 0 && windowsLength < MAX_PATH)
    folders += std::wstring(windows) + L"\\System;" + windows + L";";
  const DWORD pathLength = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (pathLength > 0) {
    std::wstring path(pathLength, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"PATH", &path[0], pathLength);
    // The first call counted the terminator, this one does not; a PATH that grew in between fails
    // the test.
    if (n > 0 && n < pathLength) folders += path.substr(0, n);
  }
  std::wstring found(32768, L'\0');
  // An explicit folder list replaces SearchPathW's default search, which includes the program's
  // folder and the working folder.
  const DWORD n = SearchPathW(folders.c_str(), name, nullptr, static_cast<DWORD>(found.size()),
                              &found[0], nullptr);
  return n > 0 && n < found.size() ? text::Utf8(found.data(), n) : "";
}

}  // namespace h8cmd::files
