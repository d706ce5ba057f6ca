#include "debuggee.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "options.h"
#include "output.h"
#include "quote.h"
#include "shared/twin_protocol.h"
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

// A 64-bit program's trace lines come from the 32-bit ZELH8w.dll in its twin's helper, a
// process of its own that is not debugged here; its own debug texts would not show either.
bool SixtyFourBit(HANDLE process) {
  BOOL ours = FALSE, its = FALSE;
  return IsWow64Process(GetCurrentProcess(), &ours) && ours &&
         IsWow64Process(process, &its) && !its;
}

void SayCannotSee(const std::string& program) {
  text::WriteLine(stderr,
                  "h8trace: " + program + " is a 64-bit program: h8trace cannot see its lines "
                  "(its ZELH8w.dll is the 64-bit twin, whose 32-bit helper writes them); "
                  "instead put the trace flavour's ZELH8w.dll (trace\\ZELH8w.dll of the "
                  "release) into the twin's " ZELH8W_TWIN_FOLDER " folder, and run "
                  "h8trace --listen while the program runs");
}

// Ends a debuggee that has not run a line of its own yet, and takes its last events.
void EndUnrun(const PROCESS_INFORMATION& info) {
  TerminateProcess(info.hProcess, kExitCannotStart);
  DEBUG_EVENT event;
  while (WaitForDebugEvent(&event, 5000)) {
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
      CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile)
      CloseHandle(event.u.LoadDll.hFile);
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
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
    // Windows refuses a 64-bit debuggee to a 32-bit debugger outright.
    if (error == ERROR_NOT_SUPPORTED) SayCannotSee(command[0]);
    else
      text::WriteLine(stderr, "h8trace: cannot start " + command[0] + " (error " +
                                  std::to_string(error) + ")");
    return kExitCannotStart;
  }
  // Wine starts it: end it before it runs, rather than run it unseen and exit 0.
  if (SixtyFourBit(info.hProcess)) {
    EndUnrun(info);
    SayCannotSee(command[0]);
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
