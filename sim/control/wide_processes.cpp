/*
 * Converts between UTF-8 and UTF-16 and starts child processes through the wide Windows calls.
 * SpawnW and RunW both go through Start; SpawnW hands the process handle to its caller, while RunW
 * collects the output over a pipe and lets WaitExit close the handle.
 */
#include "wide_processes.h"

#include <cstdio>
#include <vector>

#include "processes.h"

namespace proc {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  // Otherwise the first call measures and the second fills.
  if (utf8.empty()) return L"";
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &utf8[0], n, nullptr, nullptr);
  return utf8;
}

namespace {

std::wstring ProgramPath() {
  // Long paths: grow the buffer until the whole name fits.
  std::vector<wchar_t> self(MAX_PATH);
  DWORD n = 0;
  // A result equal to the buffer size means the name was cut, so the buffer doubles: 260, 520,
  // 1040.
  while ((n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) ==
         self.size())
    self.resize(self.size() * 2);
  return std::wstring(self.data(), n);
}

// CreateProcessW may write into the command line: it gets a copy of its own.
bool Start(const std::wstring& commandLine, STARTUPINFOW* startup, BOOL inherit,
           const std::wstring& folder, PROCESS_INFORMATION* info) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), startup, info) != 0;
}

}  // namespace

std::wstring ProgramFolderW() {
  const std::wstring path = ProgramPath();
  // Keeps the last separator: C:\tools\a.exe gives C:\tools\.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

HANDLE SpawnW(const std::wstring& arguments) {
  // The quotes keep a path with spaces together as the program name.
  const std::wstring command = L"\"" + ProgramPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!Start(command, &startup, FALSE, L"", &info)) {
    std::printf("CreateProcessW(%s): error %lu\n", Utf8(command).c_str(), GetLastError());
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

DWORD RunW(const std::wstring& commandLine, std::string* output, DWORD timeoutMs,
           const std::wstring& folder) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return 0xDEAD;
  // The child should inherit the write end alone.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  const bool started = Start(commandLine, &startup, TRUE, folder, &info);
  // While this process holds a write end, the read loop below would never see the end of the
  // output.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return 0xDEAD;
  }
  CloseHandle(info.hThread);
  char chunk[4096];
  DWORD got = 0;
  // Reading comes before waiting, and goes on without an `output`, because a child blocks once the
  // pipe is full.
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    if (output) output->append(chunk, got);
  CloseHandle(readEnd);
  return WaitExit(info.hProcess, timeoutMs);
}

}  // namespace proc
