// What a soak client does and what it writes down: the plan of each call, drawn from
// (seed, client, call number), the replies the simulated controller is given, and the
// record of each call that the oracle reads back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

using Bytes = std::vector<std::uint8_t>;

// The commands that the simulated controller answers, each with its own payload size.
constexpr std::uint8_t kFirstReadCommand = 0x40;
constexpr int kReadCommands = 16;
Bytes ExpectedPayload(std::uint8_t command);  // what the controller means to send
std::string ReplyScript();                    // reply.CC=... items for all of them

enum Op : std::uint8_t { kRead = 1, kSend = 2, kEnd = 3 };

struct CallPlan {
  Op op;
  std::uint8_t command;
  std::int32_t count;  // data bytes of a send
  std::uint8_t data[253];
};
CallPlan PlanCall(std::uint64_t seed, std::uint32_t client, std::uint32_t call);

// One call as its client saw it. Written with one WriteFile each, so that a killed
// client's file ends on a whole record.
struct CallRecord {
  std::uint32_t call;    // number within the client, from 0, across its restarts
  std::uint32_t busPid;  // whose calls the bus log shows: the client, its bridge or helper
  std::uint32_t newBusPid;  // a helper that the twin started during the call, or 0
  Op op;
  std::uint8_t command;
  std::uint8_t untouched;  // a read that answered 0 left buffer and count as they were
  std::uint8_t spilled;    // a read wrote past the payload it reported
  std::int32_t dataCount;  // a send's data bytes; in the end record, handle growth
  std::int32_t result;     // 1 or 0; kNoAnswer when the bridge died first
  std::int32_t count;      // a read's count; in the end record, address-space growth, KiB
  LONG seqBefore, seqAfter;               // the bus log's last number around the call
  std::uint64_t startTicks, endTicks;     // QueryPerformanceCounter around the call
  std::uint8_t bytes[256];                // a send's data, or a read's payload
};
constexpr std::int32_t kNoAnswer = -1;

// The simulator's client number (ZELH8SIM_CLIENT) of a client's process, or of its bridge
// or helper: client * kClientStep + how many of them the client started before.
constexpr std::uint32_t kClientStep = 100000;

// How a client reaches the DLL: a 32-bit process that loads it, a 32-bit process that
// asks the bridge, or a 64-bit process that loads the twin, whose helper loads it.
enum class Route { kDirect, kBridge, kTwin };

// Runs one client: calls numbered first .. first + calls - 1, or until `untilMs`
// (GetTickCount64), each recorded in `recordFile`. The exit code: 0 when it finished.
int RunClient(Route route, std::uint32_t client, std::uint32_t generation, std::uint32_t first,
              std::uint32_t calls, std::uint64_t untilMs, std::uint64_t seed,
              const std::string& recordFile);

std::vector<CallRecord> ReadRecords(const std::string& recordFile);

std::uint64_t Ticks();
double TicksToMs(std::uint64_t ticks);

}  // namespace soak
