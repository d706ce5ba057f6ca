// The shared record of everything that crossed the simulated bus, in every process: a
// named shared-memory ring with one global sequence number per call. The simulated
// controller's own state lives in the same mapping, since there is one controller on the
// bus whichever process talks to it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sim {

constexpr char kBusLogName[] = "ZELH8sim_BusLog";
constexpr std::uint32_t kBusLogCapacity = 1u << 16;
constexpr std::uint32_t kMaxLoggedBytes = 256;

enum BusCall : std::uint8_t { kCallOpen = 1, kCallSend = 2, kCallReceive = 3 };

struct BusEntry {
  volatile LONG seq;  // set last: 0 until the entry is complete
  std::uint32_t pid;
  std::uint32_t tid;
  std::uint8_t call;
  std::uint8_t address;
  std::uint16_t count;
  std::int32_t result;
  std::uint64_t startTicks, endTicks;  // QueryPerformanceCounter around the call
  std::uint8_t bytes[kMaxLoggedBytes];  // what was sent, or what the controller answered
};

// Request parser of the one controller on the bus.
struct Controller {
  std::uint32_t phase;  // 0 length, 1 command, 2 data, 3 sum
  std::uint32_t length;
  std::uint32_t command;
  std::uint32_t dataLeft;
  std::uint32_t sum;
  std::uint32_t replySize;
  std::uint32_t replyTaken;
  std::uint8_t reply[260];
  std::uint32_t framesAccepted;
  std::uint32_t framesWithBadSum;
  std::uint32_t wakeFrames;
  std::uint64_t busyTicks;  // QueryPerformanceCounter ticks charged to the modelled bus
};

struct BusLog {
  volatile LONG next;            // the last sequence number handed out
  volatile LONG busLock;         // one call on the wire at a time, like the real bus
  Controller controller;
  BusEntry entries[kBusLogCapacity];
};

// Opens (creating it zeroed when no process has it) the shared log. Null on failure.
inline BusLog* OpenBusLog(HANDLE* mapping) {
  *mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(BusLog), kBusLogName);
  if (*mapping == nullptr) return nullptr;
  void* view = MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BusLog));
  if (view == nullptr) {
    CloseHandle(*mapping);
    *mapping = nullptr;
  }
  return static_cast<BusLog*>(view);
}

}  // namespace sim
