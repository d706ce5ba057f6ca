/*
 * Gives UTF-8 callers the UTF-16 process helpers, and adds waiting, killing, line splitting and
 * resource counts. A handle from Spawn belongs to the caller until WaitExit or Kill closes it, so
 * it goes to just one of them, once.
 */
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
  // A final line end adds no empty line, but blank lines inside are kept: "a\r\n\r\nb\n" gives
  // "a", "" and "b".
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
  // TerminateProcess returns before the process is gone, hence the wait of up to ten seconds.
  TerminateProcess(process, 9);
  WaitExit(process, 10000);
}

DWORD HandleCount() {
  // Handle values are multiples of 4, handed out lowest first: past the highest one in
  // use comes a long run of values that name nothing.
  constexpr std::uintptr_t kStep = 4;
  constexpr std::uintptr_t kEmptyRunToStop = 1024;
  DWORD count = 0;
  std::uintptr_t empty = 0;
  for (std::uintptr_t value = kStep; empty < kEmptyRunToStop; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      // A live handle restarts the run, so shorter gaps left by closed handles do not end the
      // count.
      empty = 0;
    } else {
      ++empty;
    }
  }
  return count;
}

std::uint64_t AddressSpaceInUse() {
  std::uint64_t used = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr;
       VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State != MEM_FREE) used += region.RegionSize;
    // In a 32-bit address space the end of the topmost region can wrap to 0, which would start the
    // walk over.
    if (static_cast<const char*>(region.BaseAddress) + region.RegionSize <= at) break;
  }
  return used;
}

}  // namespace proc
