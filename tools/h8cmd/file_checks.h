// What a file on disk is, looked at as data (nothing of it runs), and where the loader
// finds ZELH8w.dll's import: what the doctor checks and what a verb whose load failed
// tells its user. Paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>

#include "doctor_verdicts.h"

namespace h8cmd::files {

constexpr WORD kMachineI386 = 0x014C;
constexpr WORD kMachineAmd64 = 0x8664;

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The path up to and with its last separator.
std::string Folder(const std::string& path);

// The machine field of a PE file's header; false when the file is not a PE image.
bool ReadMachine(const std::string& path, WORD* machine);
verdicts::FileKind KindOf(const std::string& path);

// Where the loader looks for what ZELH8w.dll imports when the DLL is loaded by its full path
// with its own folder first and the working folder taken out of the search, as h8cmd and
// the twin's helper load it: the DLL's folder, the system folders, then PATH. Never the
// folder of the program that asks, nor its working folder. "" when it is in none.
std::string FindImport(const std::string& dllFolder, const wchar_t* name);

}  // namespace h8cmd::files
