#include "controller.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fault_draw.h"
#include "status.h"

namespace sim {

namespace {

constexpr std::uint32_t Kinds(std::initializer_list<Fault> faults) {
  std::uint32_t bits = 0;
  for (Fault f : faults) bits |= 1u << f;
  return bits;
}

// The fault, if any, that this process's next call carries, from the kinds that can
// apply to it; `param` receives a further draw for the fault's details.
Fault DrawFault(const Script& script, Caller& caller, std::uint32_t applicable,
                std::uint64_t* param) {
  const std::uint64_t n = ++caller.faultCalls;
  if (script.faultRate == 0 && script.holdRate == 0 && script.killRate == 0) return kFaultNone;
  const std::uint64_t draw = SimDraw(script.faultSeed, caller.faultClient, n);
  if (SimDrawPerMillion(SimMix(~draw)) < script.holdRate) return kFaultHeld;
  if (SimDrawPerMillion(SimMix(draw ^ 0x4B1)) < script.killRate) return kFaultKilled;
  if (SimDrawPerMillion(draw) >= script.faultRate) return kFaultNone;
  applicable &= script.faultKinds;
  Fault kinds[kFaultKinds];
  std::uint32_t count = 0;
  for (std::uint32_t k = 1; k < kFaultKinds; ++k)
    if (applicable & (1u << k)) kinds[count++] = static_cast<Fault>(k);
  if (count == 0) return kFaultNone;
  *param = SimMix(draw);
  return kinds[SimDrawPick(draw, count)];
}

// Changes the reply bytes that a receive hands over (never the controller's own copy).
void Corrupt(Fault fault, std::uint64_t param, std::uint8_t* bytes, std::uint32_t count) {
  if (fault == kFaultBitFlip) {
    bytes[(param >> 3) % count] ^= static_cast<std::uint8_t>(1u << (param & 7));
  } else if (fault == kFaultSumKept) {
    const std::uint32_t i = static_cast<std::uint32_t>(param >> 8) % count;
    const std::uint32_t j = (i + 1 + static_cast<std::uint32_t>(param >> 24) % (count - 1)) % count;
    const std::uint8_t d = static_cast<std::uint8_t>(1 + (param & 0xFF) % 255);
    bytes[i] = static_cast<std::uint8_t>(bytes[i] + d);
    bytes[j] = static_cast<std::uint8_t>(bytes[j] - d);
  }
}

// A length byte other than `length`: out of 2..128 for kFaultLengthRange, in it otherwise.
std::uint8_t WrongLength(Fault fault, std::uint64_t param, std::uint8_t length) {
  if (fault == kFaultLengthRange) {
    const std::uint32_t pick = static_cast<std::uint32_t>(param % 129);  // 0, 1, 129..255
    return static_cast<std::uint8_t>(pick < 2 ? pick : pick + 127);
  }
  std::uint8_t other = static_cast<std::uint8_t>(2 + param % 126);  // 2..127
  if (other >= length) ++other;                                    // never `length`
  return other;
}

// Feeds one byte of a request to the controller; true when it completed a wake frame.
// `framed` is set when the byte completed any frame.
bool Feed(const Script& script, Controller& c, std::uint8_t byte, bool* framed) {
  switch (FeedFrame(c.request, byte)) {
    case FrameStep::kStarted:
      c.replySize = c.replyTaken = 0;  // a new request drops an unread reply
      return false;
    case FrameStep::kMore:
      return false;
    case FrameStep::kComplete:
      *framed = true;
      break;
  }
  if (!FrameSumHolds(c.request)) {
    ++c.framesWithBadSum;
    return false;
  }
  const Reply& reply = script.replies[c.request.command & 0xFF];
  if (reply.scripted) {
    std::memcpy(c.reply, reply.bytes, reply.size);
    c.replySize = reply.size;
  }
  if (c.request.command != 0xA1 || c.request.length != 2) return false;
  ++c.wakeFrames;
  return true;
}

// `kib` KiB of this thread's stack, every page of it written: the block comes from alloca,
// whose probes grow the stack page by page, as Windows requires.
__attribute__((noinline)) void UseStack(std::uint32_t kib) {
  const std::uint32_t size = kib * 1024u;
  volatile std::uint8_t* block = static_cast<volatile std::uint8_t*>(__builtin_alloca(size));
  for (std::uint32_t at = 0; at < size; at += 4096) block[at] = 1;
}

}  // namespace

void StartCaller(Caller* caller) {
  QueryPerformanceFrequency(&caller->tickRate);
  char text[32];
  const DWORD size = GetEnvironmentVariableA("ZELH8SIM_CLIENT", text, sizeof text);
  caller->faultClient = GetCurrentProcessId();
  if (size != 0 && size < sizeof text) caller->faultClient = std::strtoull(text, nullptr, 10);
}

std::int32_t Open(const Script& script, Caller& caller) {
  if (script.openHoldMs) Sleep(script.openHoldMs);
  return ++caller.opens > script.openFailures ? 1 : 0;
}

void BeforeSend(const Script& script) {
  if (script.sendStackKib) UseStack(script.sendStackKib);
}

Outcome Send(const Script& script, Caller& caller, Controller& c, std::uint32_t address,
             const std::uint8_t* bytes, std::int32_t count) {
  caller.overreadNext = false;
  std::uint64_t param = 0;
  Outcome outcome{0, DrawFault(script, caller, Kinds({kFaultSendRefused}), &param), false, false};
  if (script.sendHoldMs) Sleep(script.sendHoldMs);
  if (outcome.fault == kFaultHeld) Sleep(script.holdMs);
  if (++caller.sends == script.failingSend || address != script.address || count < 0 ||
      outcome.fault == kFaultSendRefused) {
    outcome.result = script.failResult;  // no acknowledgement
  } else {
    for (std::int32_t i = 0; i < count; ++i) outcome.wake |= Feed(script, c, bytes[i], &outcome.framed);
  }
  return outcome;
}

Outcome Receive(const Script& script, Caller& caller, Controller& c, std::uint32_t address,
                std::uint8_t* buffer, std::int32_t count) {
  const bool overread = caller.overreadNext;
  caller.overreadNext = false;
  // After a mismatched length byte the controller goes on sending whatever its reply
  // buffer holds past the frame: bytes of an earlier, longer reply.
  const std::uint32_t available =
      overread ? sizeof c.reply - c.replyTaken : c.replySize - c.replyTaken;
  const bool answers = ++caller.receives != script.failingReceive && address == script.address &&
                       count >= 0 && available >= static_cast<std::uint32_t>(count);
  const bool lengthByte = c.replyTaken == 0 && count == 1;
  std::uint32_t applicable = Kinds({kFaultReceiveRefused});
  if (answers && lengthByte) applicable |= Kinds({kFaultLengthRange, kFaultLengthMismatch});
  if (answers && !lengthByte && count >= 2) applicable |= Kinds({kFaultBitFlip, kFaultSumKept});
  std::uint64_t param = 0;
  Outcome outcome{script.failResult, DrawFault(script, caller, applicable, &param), false, false};
  if (outcome.fault == kFaultHeld) Sleep(script.holdMs);
  if (answers && outcome.fault != kFaultReceiveRefused) {
    std::memcpy(buffer, c.reply + c.replyTaken, static_cast<std::size_t>(count));
    c.replyTaken += static_cast<std::uint32_t>(count);
    if (outcome.fault == kFaultLengthRange || outcome.fault == kFaultLengthMismatch) {
      buffer[0] = WrongLength(outcome.fault, param, buffer[0]);
      caller.overreadNext = outcome.fault == kFaultLengthMismatch;
    }
    Corrupt(outcome.fault, param, buffer, static_cast<std::uint32_t>(count));
    outcome.result = 0;
  }
  return outcome;
}

void ChargeBusTime(const Script& script, const Caller& caller, std::int32_t count) {
  if (script.busKhz == 0) return;
  const std::uint64_t bytes = count < 0 ? 0 : static_cast<std::uint64_t>(count);
  const std::uint64_t bits = 1 + 9 * (1 + bytes) + 1;  // start, address, bytes, stop
  const std::uint64_t ticks = bits * static_cast<std::uint64_t>(caller.tickRate.QuadPart) /
                              (script.busKhz * 1000ull);
  LARGE_INTEGER start, now;
  QueryPerformanceCounter(&start);
  do QueryPerformanceCounter(&now);
  while (static_cast<std::uint64_t>(now.QuadPart - start.QuadPart) < ticks);
}

Lm78SimConfig StatusConfig(const Script& script) {
  return {script.statusBefore, script.statusAfter, script.wakesNeeded,
          script.statusFailures ? SIM_STATUS_NOT_READY : 0u, script.statusFailures};
}

void AfterCall(const Outcome& outcome) {
  if (outcome.fault == kFaultKilled) TerminateProcess(GetCurrentProcess(), kKilledExitCode);
}

}  // namespace sim
