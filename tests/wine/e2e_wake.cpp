// End to end: the wake-up handshake, its rounds, pauses and failures.
#include <initializer_list>
#include <optional>

#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

constexpr std::uint32_t kAccessDenied = 0xC0000022u;  // an NTSTATUS for failed reads

const Lines kWakeFrame = {"S 60 02", "S 60 a1", "S 60 5f"};
const Lines kRequest10 = {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05",
                          "R 60 5 -> 10 aa bb cc bf"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One send-then-read of command 0x10 (reply aa bb cc) through the handshake.
struct WakeCase {
  const char* what;
  const char* script;
  Lm78SimConfig driver;
  Lines bus;  // before the request itself
  std::uint32_t statusReads;
  std::uint64_t minMs, maxMs;
  // The wake frames that the driver and the controller both counted, where a case
  // checks them.
  std::optional<std::uint32_t> wakes = std::nullopt;
};

void RunWakeCase(const WakeCase& c) {
  std::printf("-- %s\n", c.what);
  SetScript(c.script);
  CHECK(ConfigureDriver(c.driver.statusBefore, c.driver.statusAfter, c.driver.wakesNeeded,
                        c.driver.failStatus, c.driver.failCount));
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  Caller caller;
  const LONG mark = LastSeq();
  const std::uint64_t start = NowMs();
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  const std::uint64_t elapsed = NowMs() - start;
  std::printf("%llu ms\n", static_cast<unsigned long long>(elapsed));
  CheckLines(Join({c.bus, kRequest10}), BusSince(mark), c.what);
  const Lm78SimCounters counters = DriverCounters();
  std::printf("wake frames %u, status reads %u\n", counters.wakesSeen, counters.readRequests);
  CHECK_EQ(c.statusReads, counters.readRequests);
  if (c.wakes) {
    CHECK_EQ(*c.wakes, counters.wakesSeen);
    CHECK_EQ(*c.wakes, BusLog()->controller.wakeFrames);
  }
  CHECK(elapsed >= c.minMs);
  CHECK(elapsed <= c.maxMs);
  CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  Unload(library);
}

// A controller that wakes after `wakes` wake frames (LM78SIM_NEVER: never), and the
// rounds that the handshake makes: one wake frame and one status read each.
void Wake(const char* what, std::uint32_t wakesNeeded, std::uint32_t rounds,
          std::uint64_t minMs, std::uint64_t maxMs) {
  Lines frames;
  for (std::uint32_t i = 0; i < rounds; ++i) frames = Join({frames, kWakeFrame});
  RunWakeCase({what, "reply.10=aabbcc", {0x00, 0x40, wakesNeeded, 0, 0}, frames, rounds + 1,
               minMs, maxMs, rounds});
  CHECK(SetDriverReady());
}

}  // namespace

void WakeReady() { Wake("ready at once", 0, 0, 0, 1999); }
void WakeThird() { Wake("awake after the third wake frame", 3, 3, 3900, 8000); }
void WakeNever() { Wake("never awake: 20 rounds", LM78SIM_NEVER, 20, 40000, 70000); }

// Every path of the handshake that the stand-ins can reach, short of the 20 rounds.
void WakeFailures() {
  const char* reply = "reply.10=aabbcc";
  const WakeCase cases[] = {
      {"status ff: ready at once", reply, {0xFF, 0xFF, 0, 0, 0}, {}, 1, 0, 1999},
      {"status bf: not ready; one wake frame, no pause", reply, {0xBF, 0x40, 1, 0, 0},
       kWakeFrame, 2, 0, 1999},
      // The wake frame fails at its first byte: the status read of that round follows,
      // then the pause, then the next round.
      {"first wake frame refused", "reply.10=aabbcc;send_fail=1", {0x00, 0x40, 1, 0, 0},
       Join({{"S 60 02 !"}, kWakeFrame}), 3, 2000, 3999},
      // Failed status reads count as a controller still asleep.
      {"two status reads fail", reply, {0x40, 0x40, 0, kAccessDenied, 2}, Join({kWakeFrame, kWakeFrame}),
       3, 2000, 3999},
  };
  for (const WakeCase& c : cases) RunWakeCase(c);
  CHECK(SetDriverReady());
}

}  // namespace e2e
