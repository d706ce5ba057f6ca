// A child process spoken to one line at a time over pipes on its standard input and
// output, as clients of the bridge (`h8cmd serve`) do. Header only, Windows API only,
// for programs of either bitness.
#pragma once

#include <windows.h>

#include <string>

namespace linepipe {

struct Child {
  HANDLE process = nullptr;
  HANDLE requests = nullptr;  // our end of the child's standard input
  HANDLE replies = nullptr;   // our end of its standard output
  std::string pending;        // bytes read past the last line handed out
};

// Starts `commandLine` (UTF-8) with both pipes; its standard error is ours.
inline bool Start(const std::string& commandLine, Child* child) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE childIn = nullptr, childOut = nullptr;
  if (!CreatePipe(&childIn, &child->requests, &inheritable, 0)) return false;
  if (!CreatePipe(&child->replies, &childOut, &inheritable, 0)) return false;
  // Only the child's ends are inherited: with ours in the child too, it would never see
  // the end of its input.
  SetHandleInformation(child->requests, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child->replies, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;
  startup.hStdOutput = childOut;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // UTF-8 in, UTF-16 to Windows: a program in a folder of any language starts.
  const int size = static_cast<int>(commandLine.size());
  std::wstring command(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, commandLine.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, commandLine.data(), size, &command[0],
                      static_cast<int>(command.size()));
  command.push_back(L'\0');
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (!started) return false;
  CloseHandle(info.hThread);
  child->process = info.hProcess;
  return true;
}

// Writes `line` and a line end, then reads up to the next line end: the answer, without it.
inline bool Ask(Child* child, const std::string& line, std::string* answer) {
  const std::string out = line + "\n";
  DWORD written = 0;
  if (!WriteFile(child->requests, out.data(), static_cast<DWORD>(out.size()), &written,
                 nullptr) ||
      written != out.size())
    return false;
  for (;;) {
    const std::size_t end = child->pending.find('\n');
    if (end != std::string::npos) {
      *answer = child->pending.substr(0, end);
      child->pending.erase(0, end + 1);
      return true;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(child->replies, chunk, sizeof chunk, &got, nullptr) || got == 0) return false;
    child->pending.append(chunk, got);
  }
}

// Ends the child's input and waits for it to exit; its exit code, 0xDEAD after 10 s.
inline DWORD Stop(Child* child) {
  CloseHandle(child->requests);
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(child->process, 10000) == WAIT_OBJECT_0)
    GetExitCodeProcess(child->process, &code);
  CloseHandle(child->replies);
  CloseHandle(child->process);
  *child = Child{};
  return code;
}

}  // namespace linepipe
