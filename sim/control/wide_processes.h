// Child processes with paths in any language. Users unpack the tools under folders named
// in their own script, which the ANSI code page may not hold; these helpers pass every
// path and command line to Windows as UTF-16 (CreateProcessW, GetModuleFileNameW), never
// through that code page. Strings here are UTF-8 (std::string) or UTF-16 (std::wstring).
// The helpers of processes.h are built on them and take UTF-8, so plain ASCII callers
// need nothing from this header.
#pragma once

#include <windows.h>

#include <string>

namespace proc {

// UTF-8 to UTF-16 and back. Invalid input turns into U+FFFD, never an error.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A child process running this same program with `arguments`; null when it did not start
// (the reason is printed).
HANDLE SpawnW(const std::wstring& arguments);
// Runs `commandLine` to its end, in `folder` when one is given; its standard output and
// error go to `output` as bytes, unconverted. The exit code, or 0xDEAD when it could not
// start or did not end within `timeoutMs` (then it is left running).
DWORD RunW(const std::wstring& commandLine, std::string* output, DWORD timeoutMs = 120000,
           const std::wstring& folder = L"");
// The full path of this program's folder, with a trailing backslash.
std::wstring ProgramFolderW();

}  // namespace proc
