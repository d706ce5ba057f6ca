// The simulator's control, for the end-to-end tests, the demo and the benchmark: the
// controller's script, the shared bus log and its checks, and the stand-in register
// driver's settings and counters. Starting and stopping the driver is in
// driver_service.h; child processes are in processes.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus_log.h"
#include "lm78_sim_control.h"

namespace simctl {

// Sets the simulated controller's script for this process and the children it starts.
void SetScript(const std::string& script);

// The shared bus log, mapped once for this process.
sim::BusLog* BusLog();
void ResetBusLog();
struct Entry {
  LONG seq;
  std::uint32_t pid, tid;
  std::uint8_t call;
  std::uint32_t address;  // as it reached the simulated library, every bit of it
  std::uint16_t count;
  std::int32_t result;
  std::uint64_t startTicks, endTicks;
  std::vector<std::uint8_t> bytes;
  std::uint8_t fault = 0;  // a sim::Fault
};
// Entries after sequence number `after`, in bus order.
std::vector<Entry> EntriesAfter(LONG after);
LONG LastSeq();
// "S 60 04" for a send, "R 60 1 -> 05" for a receive, "O" for an open; failures end in
// " !". The address is printed whole, in hex: 0x160 shows as "S 160".
std::string Describe(const Entry& entry);
std::vector<std::string> Describe(const std::vector<Entry>& entries);

// Walks the log in bus order, following each caller's request frames and the replies
// that `expectsReply` commands are read back with. `interleaved` counts the places where
// another caller's call came between the pieces of one caller's frame, or between a
// request and its reply. A caller is one thread of one process. Sends that the
// controller refused carry no bytes of a frame.
struct BusAnalysis {
  long long frames = 0;
  long long interleaved = 0;
  long long handOvers = 0;  // consecutive calls of different callers
};
BusAnalysis AnalyseBus(const std::vector<Entry>& entries, bool (*expectsReply)(std::uint8_t));

// Whether some process holds the simulated bus now (a transfer is open).
bool BusLockHeld();

// The stand-in register driver. Reads answer `before` until the controller has seen
// `wakesNeeded` wake frames, `after` from then on. `failCount` reads fail with
// `failStatus` (an NTSTATUS) before the others are answered; LM78SIM_NEVER fails them all.
bool ConfigureDriver(std::uint32_t before, std::uint32_t after, std::uint32_t wakesNeeded,
                     std::uint32_t failStatus = 0, std::uint32_t failCount = LM78SIM_NEVER);
bool SetDriverReady();  // answers 0x40 at once
// The driver's seeded fault mode (Lm78SimFaults); rates per million reads, 0 and 0 off.
bool ConfigureDriverFaults(std::uint64_t seed, std::uint32_t refusedPerMillion,
                           std::uint32_t busyPerMillion, std::uint32_t busyReadsMost);
Lm78SimCounters DriverCounters();

}  // namespace simctl
