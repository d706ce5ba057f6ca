// h8trace COMMAND [ARGS...]: runs COMMAND as a debuggee and prints the strings that it
// sends to the debugger (OutputDebugStringA), one per line, so the trace build's trace
// points can be read without other software. Exits with the debuggee's exit code.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Quoted(const char* arg) {
  std::string text(arg);
  if (!text.empty() && text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void PrintDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  if (info.fUnicode || info.nDebugStringLength == 0) return;
  std::vector<char> text(info.nDebugStringLength + 1, 0);
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, info.lpDebugStringData, text.data(),
                         info.nDebugStringLength, &got))
    return;
  std::string line(text.data(), strnlen(text.data(), got));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: h8trace COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + Quoted(argv[i]);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "h8trace: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  DWORD exitCode = 1;
  bool running = true;
  while (running) {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, INFINITE)) break;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        PrintDebugString(info.hProcess, event.u.DebugString);
        break;
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is ours to pass; every other exception is the debuggee's.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        exitCode = event.u.ExitProcess.dwExitCode;
        running = false;
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(exitCode);
}
