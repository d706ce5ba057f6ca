// The simulator's control surface, for the end-to-end tests, the demo and the benchmark:
// the controller's script, the shared bus log, the stand-in register driver, and child
// processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../i2c/bus_log.h"
#include "../lm78/lm78_sim_control.h"

namespace simctl {

// Sets the simulated controller's script for this process and the children it starts.
void SetScript(const std::string& script);

// The shared bus log.
sim::BusLog* BusLog();
void ResetBusLog();
struct Entry {
  LONG seq;
  std::uint32_t pid, tid;
  std::uint8_t call, address;
  std::uint16_t count;
  std::int32_t result;
  std::uint64_t startTicks, endTicks;
  std::vector<std::uint8_t> bytes;
};
// Entries after sequence number `after`, in bus order.
std::vector<Entry> EntriesAfter(LONG after);
LONG LastSeq();
// "S 60 04" for a send, "R 60 1 -> 05" for a receive, "O" for an open; failures end in " !".
std::string Describe(const Entry& entry);
std::vector<std::string> Describe(const std::vector<Entry>& entries);

// Walks the log in bus order, following each caller's request frames and the replies
// that `expectsReply` commands are read back with. `interleaved` counts the places where
// another caller's call came between the pieces of one caller's frame, or between a
// request and its reply. A caller is one thread of one process.
struct BusAnalysis {
  long long frames = 0;
  long long interleaved = 0;
  long long handOvers = 0;  // consecutive calls of different callers
};
BusAnalysis AnalyseBus(const std::vector<Entry>& entries, bool (*expectsReply)(std::uint8_t));

// The stand-in register driver. `failCount` reads fail with `failStatus` (an NTSTATUS)
// before the others are answered; LM78SIM_NEVER fails them all.
bool ConfigureDriver(std::uint32_t before, std::uint32_t after, std::uint32_t wakesNeeded,
                     std::uint32_t failStatus = 0, std::uint32_t failCount = LM78SIM_NEVER);
bool DriverReady();  // answers 0x40 at once
Lm78SimCounters DriverCounters();
bool StartDriver(const std::string& sysPath);
bool StopDriver();

// A child process running this same program with other arguments.
HANDLE Spawn(const std::string& arguments);
// Runs a command line to its end; its standard output (and error) go to `output`.
// Returns the exit code, or 0xDEAD when it could not start or did not end in time.
DWORD Run(const std::string& commandLine, std::string* output, DWORD timeoutMs = 120000);
DWORD WaitExit(HANDLE process, DWORD timeoutMs = INFINITE);
HANDLE NamedEvent(const char* name);
// The folder of this program, with a trailing backslash.
std::string ProgramFolder();

// A program's output as lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& output);

std::uint64_t NowMs();
void PrintLines(const char* title, const std::vector<std::string>& lines);

}  // namespace simctl
