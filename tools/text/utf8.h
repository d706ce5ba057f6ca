// The tools keep text in UTF-8 and convert only where it meets Windows: paths and command
// lines go to and come from the wide (UTF-16) calls, never through the ANSI code page,
// which cannot hold most of the world's folder names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace text {

// UTF-8 to UTF-16 and back; what does not convert becomes U+FFFD.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, std::size_t length);
std::string Utf8(const std::wstring& wide);
// Text in this system's ANSI code page, as OutputDebugStringA and the 8-bit calls of
// other programs give it, in UTF-8.
std::string FromAnsi(const char* ansi, std::size_t length);

// The arguments after the program name, from wmain's UTF-16 argv, in UTF-8.
std::vector<std::string> Arguments(int argc, wchar_t** argv);

// `path` made absolute against the current folder (GetFullPathNameW); `path` itself when
// that fails.
std::string FullPath(const std::string& path);
// The system's message for `error`, on one line, without its final full stop.
std::string SystemMessage(DWORD error);
// "error 2: The system cannot find the file specified": the number and its message.
std::string ErrorText(DWORD error);

}  // namespace text
