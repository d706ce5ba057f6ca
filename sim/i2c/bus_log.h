// The shared record of everything that crossed the simulated bus, in every process: a
// named shared-memory ring with one global sequence number per call. The simulated
// controller's own state lives in the same mapping, since there is one controller on the
// bus whichever process talks to it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "controller.h"
#include "fault.h"

namespace sim {

constexpr char kBusLogName[] = "ZELH8sim_BusLog";
constexpr std::uint32_t kBusLogCapacity = 1u << 16;
constexpr std::uint32_t kMaxLoggedBytes = 256;
constexpr std::uint32_t kClientTags = 4096;

// kCallStatus is no bus call: a fault of the register driver, which cannot know its
// caller, recorded in the process that held the lock when the fault was reported.
enum BusCall : std::uint8_t { kCallOpen = 1, kCallSend = 2, kCallReceive = 3, kCallStatus = 4 };

struct BusEntry {
  volatile LONG seq;  // set last: 0 until the entry is complete
  std::uint32_t pid;
  std::uint32_t tid;
  std::uint8_t call;
  std::uint8_t fault;  // a Fault; fills what was padding, so the layout is unchanged
  std::uint16_t count;
  std::uint32_t address;  // the whole argument that reached I2C_Send or I2C_Receive
  std::int32_t result;
  std::uint64_t startTicks, endTicks;  // QueryPerformanceCounter around the call
  std::uint8_t bytes[kMaxLoggedBytes];  // what was sent, or what the controller answered
};

struct BusLog {
  volatile LONG next;  // the last sequence number handed out
  // One call on the wire at a time, like the real bus: the id of the thread that holds
  // it, 0 when free. A spin lock, not an OS mutex: under Wine a mutex costs two server
  // round trips per call, longer than a byte at 100 kHz, and would distort the modelled
  // bus. A waiter takes it over from a holder that has died (see i2c_sim.cpp).
  volatile LONG busOwner;
  Controller controller;
  BusEntry entries[kBusLogCapacity];
  // Which client (ZELH8SIM_CLIENT) each process that set one is: a helper or a bridge
  // speaks for the client that started it. Process ids come back once their process has
  // gone, so a tag holds from `since` on, until a later tag of the same id. After the
  // entries, so that their layout stays.
  volatile LONG clientTags;  // how many were handed out; slot n is n % kClientTags
  struct ClientTag {
    volatile LONG pid;  // set last: 0 until the tag is complete
    std::uint32_t client;
    LONG since;  // the last sequence number before the process's first call
  } tags[kClientTags];
};

// 32-bit clients and 64-bit ones (through the twin) read the same mapping: one layout.
static_assert(sizeof(BusEntry) == 296 && offsetof(BusEntry, fault) == 13 &&
                  offsetof(BusEntry, startTicks) == 24 && offsetof(BusEntry, bytes) == 40,
              "the bus log's entries are laid out alike in both bitnesses");
static_assert(sizeof(Controller) == 300 && offsetof(BusLog, controller) == 8 &&
                  offsetof(BusLog, entries) == 312 &&
                  offsetof(BusLog, clientTags) == 312 + 296 * kBusLogCapacity &&
                  offsetof(BusLog, tags) == 316 + 296 * kBusLogCapacity &&
                  sizeof(BusLog::ClientTag) == 12,
              "the bus log is laid out alike in both bitnesses");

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

// Undoes OpenBusLog: the view first, then the handle that kept the name alive.
inline void CloseBusLog(BusLog** log, HANDLE* mapping) {
  if (*log) UnmapViewOfFile(*log);
  if (*mapping) CloseHandle(*mapping);
  *log = nullptr;
  *mapping = nullptr;
}

}  // namespace sim
