/*
 * Builds a scratch folder whose name mixes scripts, fills it with copies from the program's own
 * folder and deletes it in the destructor. The constructor fixes the path first, since Copy and
 * the destructor both work from it. Paths are stored as UTF-8 and widened for the Windows calls.
 */
#include "foreign_folder.h"

#include <windows.h>

#include <cstdio>

#include "wide_processes.h"

namespace proc {

const char kForeignName[] = "Прибор 測試";

namespace {

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  return n > 0 && n <= MAX_PATH ? std::wstring(temp, n) : ProgramFolderW();
}

bool MakeFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Deletes `folder` (with a trailing backslash) and all that it holds.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Recursing into these two entries would never end.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + L"\\");
      } else {
        // DeleteFileW refuses a read-only file, and one file left behind keeps RemoveDirectoryW
        // from removing the folder.
        SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((folder + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

ForeignFolder::ForeignFolder(const std::vector<std::string>& files, const std::string& parent) {
  const std::wstring base = parent.empty() ? TempFolder() : Wide(parent);
  const std::wstring folder =
      base + Wide(kForeignName) + L" " + std::to_wstring(GetCurrentProcessId()) + L"\\";
  path_ = Utf8(folder);
  RemoveTree(folder);  // left over from a run that was killed
  ok_ = MakeFolder(folder);
  if (!ok_) std::printf("cannot make %s: error %lu\n", path_.c_str(), GetLastError());
  // Copy stands first so that each file is tried, and each failure printed, even once ok_ is
  // false.
  for (const std::string& file : files) ok_ = Copy(file) && ok_;
}

ForeignFolder::~ForeignFolder() { RemoveTree(Wide(path_)); }

bool ForeignFolder::Copy(const std::string& file) {
  const std::wstring name = Wide(file);
  const std::wstring folder = Wide(path_);
  // CreateDirectoryW makes one level at a time: a\b\c.dll needs a, then a\b. A failure here shows
  // up in the copy below.
  for (std::size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
    MakeFolder(folder + name.substr(0, at));
  if (CopyFileW((ProgramFolderW() + name).c_str(), (folder + name).c_str(), FALSE)) return true;
  std::printf("cannot copy %s into %s: error %lu\n", file.c_str(), path_.c_str(), GetLastError());
  return false;
}

}  // namespace proc
