#include "processes.h"

#include "wide_processes.h"

namespace proc {

HANDLE Spawn(const std::string& arguments) { return SpawnW(Wide(arguments)); }

DWORD Run(const std::string& commandLine, std::string* output, DWORD timeoutMs) {
  return RunW(Wide(commandLine), output, timeoutMs);
}

std::string ProgramFolder() { return Utf8(ProgramFolderW()); }

DWORD WaitExit(HANDLE process, DWORD timeoutMs) {
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

HANDLE NamedEvent(const char* name) { return CreateEventA(nullptr, TRUE, FALSE, name); }

std::vector<std::string> SplitLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::uint64_t NowMs() { return GetTickCount64(); }

void Kill(HANDLE process) {
  TerminateProcess(process, 9);
  WaitExit(process, 10000);
}

}  // namespace proc
