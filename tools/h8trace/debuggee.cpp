#include "debuggee.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "options.h"
#include "output.h"
#include "quote.h"
#include "utf8.h"

namespace h8trace {
namespace {

void PrintDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  if (info.fUnicode || info.nDebugStringLength == 0) return;
  std::vector<char> text(info.nDebugStringLength + 1, 0);
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, info.lpDebugStringData, text.data(),
                         info.nDebugStringLength, &got))
    return;
  // The writer's ANSI code page (OutputDebugStringA), shown in UTF-8 like everything else.
  std::string line = text::FromAnsi(text.data(), strnlen(text.data(), got));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  text::WriteLine(stdout, line);
}

}  // namespace

int RunTraced(const std::vector<std::string>& command) {
  // Quoted in UTF-8, started in UTF-16: paths and arguments in any language reach it.
  const std::wstring commandLine = text::Wide(CommandLine(command));
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(0);

  // Our standard handles are inheritable as we got them; passing them on lets the
  // command's own output go where ours goes, also when that is a file or a pipe.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::fflush(stdout);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &info)) {
    const DWORD error = GetLastError();
    text::WriteLine(stderr, "h8trace: cannot start " + command[0] + " (error " +
                                std::to_string(error) + ")");
    return kExitCannotStart;
  }
  DWORD exitCode = kExitCannotStart;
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

}  // namespace h8trace
