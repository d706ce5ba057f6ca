// Stand-in for the I2C access library: a simulated H8 controller behind I2C_Open,
// I2C_Send and I2C_Receive (cdecl).
//
// It parses request frames as their pieces arrive and, for a command with a scripted
// reply, answers a reply frame to the receives that follow. A complete wake frame
// (02 A1 5F) is reported to the stand-in register driver, which may then show the
// controller as ready. Every call is recorded in the shared bus log, with the whole
// address argument as it arrived. Freed, the library unmaps the log and closes its
// handles, so that a client may load and free it any number of times.
//
// Its script, ZELH8SIM_SCRIPT: every item is listed in README.md ("The simulator's script").
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bus_log.h"
#include "fault_draw.h"
#include "frame_reader.h"
#include "lm78_sim_control.h"

namespace {

struct Reply {
  bool scripted;
  std::uint32_t size;
  std::uint8_t bytes[260];
};

struct Script {
  std::uint32_t openFailures = 0;
  std::uint32_t failingSend = 0;
  std::uint32_t failingReceive = 0;
  std::uint32_t address = 0x60;
  std::uint32_t busKhz = 0;
  std::uint32_t sendHoldMs = 0;
  std::uint32_t sendStackKib = 0;
  std::uint32_t openHoldMs = 0;
  std::int32_t failResult = 1;
  Reply replies[256] = {};
  std::uint64_t faultSeed = 0;
  std::uint32_t faultRate = 0;  // per million calls
  std::uint32_t faultKinds = ~(1u << sim::kFaultHeld | 1u << sim::kFaultKilled);  // bit per sim::Fault
  std::uint32_t killRate = 0;   // per million calls
  std::uint32_t holdRate = 0;
  std::uint32_t holdMs = 11000;
  bool statusFaults = false;
};

Script script;
const Script kEmptyScript{};  // what `clear` goes back to (no temporary of this size)
bool scriptRead = false;
std::uint32_t opens = 0, sends = 0, receives = 0;
std::uint64_t faultClient = 0;
std::uint64_t faultCalls = 0;  // sends and receives of this process, for the draws
bool overreadNext = false;     // a mismatched length byte went out: the body may overrun
HANDLE logMapping = nullptr;
sim::BusLog* busLog = nullptr;
LARGE_INTEGER tickRate;

std::uint32_t ParseHexBytes(const char* text, std::size_t length, std::uint8_t* out,
                            std::uint32_t room) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i + 1 < length && n < room; i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    out[n++] = static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  return n;
}

std::uint32_t ParseFaultKinds(char* list) {
  static const struct {
    const char* name;
    sim::Fault fault;
  } kNames[] = {{"send", sim::kFaultSendRefused},   {"receive", sim::kFaultReceiveRefused},
                {"range", sim::kFaultLengthRange},  {"mismatch", sim::kFaultLengthMismatch},
                {"flip", sim::kFaultBitFlip},       {"sumkept", sim::kFaultSumKept}};
  std::uint32_t kinds = 0;
  for (char* name = std::strtok(list, ","); name; name = std::strtok(nullptr, ","))
    for (const auto& known : kNames)
      if (!std::strcmp(name, known.name)) kinds |= 1u << known.fault;
  return kinds;
}

void ReadFaultClient() {
  char text[32];
  const DWORD size = GetEnvironmentVariableA("ZELH8SIM_CLIENT", text, sizeof text);
  faultClient = GetCurrentProcessId();
  if (size == 0 || size >= sizeof text) return;
  faultClient = std::strtoull(text, nullptr, 10);
  if (!busLog) return;
  auto& tag = busLog->tags[static_cast<std::uint32_t>(InterlockedIncrement(&busLog->clientTags) - 1) %
                           sim::kClientTags];
  tag.client = static_cast<std::uint32_t>(faultClient);
  tag.since = busLog->next;
  MemoryBarrier();
  tag.pid = static_cast<LONG>(GetCurrentProcessId());
}

void ReadScript() {
  if (scriptRead) return;
  scriptRead = true;
  QueryPerformanceFrequency(&tickRate);
  busLog = sim::OpenBusLog(&logMapping);
  ReadFaultClient();
  char text[8192];
  const DWORD size = GetEnvironmentVariableA("ZELH8SIM_SCRIPT", text, sizeof text);
  if (size == 0 || size >= sizeof text) return;
  char* item = text;
  while (item && *item) {
    char* end = std::strchr(item, ';');
    if (end) *end = 0;
    char* value = std::strchr(item, '=');
    if (!std::strcmp(item, "clear")) {
      script = kEmptyScript;  // forget every item before it
    } else if (value) {
      *value++ = 0;
      if (!std::strcmp(item, "open_fail")) script.openFailures = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "send_fail")) script.failingSend = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "receive_fail")) script.failingReceive = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "address")) script.address = std::strtoul(value, nullptr, 16);
      else if (!std::strcmp(item, "bus_khz")) script.busKhz = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "send_hold_ms")) script.sendHoldMs = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "send_stack_kib")) script.sendStackKib = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "open_hold_ms")) script.openHoldMs = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "fail_result")) script.failResult = std::strtol(value, nullptr, 10);
      else if (!std::strcmp(item, "fault_seed")) script.faultSeed = std::strtoull(value, nullptr, 10);
      else if (!std::strcmp(item, "fault_rate")) script.faultRate = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "fault_kinds")) script.faultKinds = ParseFaultKinds(value);
      else if (!std::strcmp(item, "kill_rate")) script.killRate = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "hold_rate")) script.holdRate = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "hold_ms")) script.holdMs = std::strtoul(value, nullptr, 10);
      else if (!std::strcmp(item, "status_faults")) script.statusFaults = *value == '1';
      else if (!std::strncmp(item, "reply.", 6) || !std::strncmp(item, "raw.", 4)) {
        const bool raw = item[1] == 'a';
        const std::uint32_t command = std::strtoul(item + (raw ? 4 : 6), nullptr, 16) & 0xFF;
        Reply& reply = script.replies[command];
        reply.scripted = true;
        if (raw) {
          reply.size = ParseHexBytes(value, std::strlen(value), reply.bytes, sizeof reply.bytes);
        } else {
          std::uint8_t payload[256];
          const std::uint32_t n = ParseHexBytes(value, std::strlen(value), payload, 126);
          std::uint32_t sum = command;
          reply.bytes[0] = static_cast<std::uint8_t>(n + 2);
          reply.bytes[1] = static_cast<std::uint8_t>(command);
          for (std::uint32_t i = 0; i < n; ++i) {
            reply.bytes[2 + i] = payload[i];
            sum += payload[i];
          }
          reply.bytes[2 + n] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
          reply.size = n + 3;
        }
      }
    }
    item = end ? end + 1 : nullptr;
  }
}

// How long a waiter sees the same holder before it asks whether that thread still lives.
constexpr ULONGLONG kHolderCheckMs = 50;

bool ThreadGone(DWORD id) {
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
  if (!thread) return true;
  const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return ended;
}

void LockBus() {
  const LONG me = static_cast<LONG>(GetCurrentThreadId());
  LONG seen = 0;
  ULONGLONG since = 0;
  for (;;) {
    const LONG holder = InterlockedCompareExchange(&busLog->busOwner, me, 0);
    if (holder == 0) return;
    if (holder != seen) {
      seen = holder;
      since = GetTickCount64();
    } else if (GetTickCount64() - since >= kHolderCheckMs) {
      // A holder killed inside its transfer never lets go: take the bus over from it.
      if (ThreadGone(static_cast<DWORD>(holder)) &&
          InterlockedCompareExchange(&busLog->busOwner, me, holder) == holder) {
        ++busLog->controller.abandonedTransfers;
        return;
      }
      since = GetTickCount64();
    }
    YieldProcessor();
  }
}
void UnlockBus() { InterlockedExchange(&busLog->busOwner, 0); }

// Holds the wire for as long as the modelled bus would take to move `count` bytes.
void ChargeBusTime(std::uint32_t count) {
  if (script.busKhz == 0) return;
  const std::uint64_t bits = 1 + 9 * (1 + count) + 1;  // start, address, bytes, stop
  const std::uint64_t ticks = bits * static_cast<std::uint64_t>(tickRate.QuadPart) /
                              (script.busKhz * 1000ull);
  LARGE_INTEGER start, now;
  QueryPerformanceCounter(&start);
  do QueryPerformanceCounter(&now);
  while (static_cast<std::uint64_t>(now.QuadPart - start.QuadPart) < ticks);
}

std::uint64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

void Record(std::uint8_t call, std::uint32_t address, const std::uint8_t* bytes,
            std::int32_t count, std::int32_t result, LONG seq, std::uint64_t startTicks,
            sim::Fault fault = sim::kFaultNone) {
  sim::BusEntry& entry = busLog->entries[(seq - 1) % sim::kBusLogCapacity];
  entry.startTicks = startTicks;
  entry.endTicks = Ticks();
  entry.pid = GetCurrentProcessId();
  entry.tid = GetCurrentThreadId();
  entry.call = call;
  entry.fault = fault;
  entry.address = address;
  entry.count = static_cast<std::uint16_t>(count);
  entry.result = result;
  const std::uint32_t logged = count < 0 ? 0 : (count > 256 ? 256 : count);
  if (bytes) std::memcpy(entry.bytes, bytes, logged);
  MemoryBarrier();
  entry.seq = seq;
}

// One transfer on the wire: it holds the bus from its start to its record. Its sequence
// number is taken at the end, so that a client killed inside a transfer leaves no gap.
struct Transfer {
  std::uint64_t start;
};

Transfer BeginTransfer() {
  LockBus();
  return {Ticks()};
}

void EndTransfer(const Transfer& transfer, std::uint8_t call, std::uint32_t address,
                 const std::uint8_t* bytes, std::int32_t count, std::int32_t result,
                 sim::Fault fault) {
  ChargeBusTime(count < 0 ? 0 : static_cast<std::uint32_t>(count));
  Record(call, address, bytes, count, result, InterlockedIncrement(&busLog->next),
         transfer.start, fault);
  UnlockBus();
}

// The fault, if any, that this process's next call carries, from the kinds that can
// apply to it; `param` receives a further draw for the fault's details.
sim::Fault DrawFault(std::uint32_t applicable, std::uint64_t* param) {
  const std::uint64_t n = ++faultCalls;
  if (script.faultRate == 0 && script.holdRate == 0 && script.killRate == 0)
    return sim::kFaultNone;
  const std::uint64_t draw = SimDraw(script.faultSeed, faultClient, n);
  if (SimDrawPerMillion(SimMix(~draw)) < script.holdRate) return sim::kFaultHeld;
  if (SimDrawPerMillion(SimMix(draw ^ 0x4B1)) < script.killRate) return sim::kFaultKilled;
  if (SimDrawPerMillion(draw) >= script.faultRate) return sim::kFaultNone;
  applicable &= script.faultKinds;
  sim::Fault kinds[sim::kFaultKinds];
  std::uint32_t count = 0;
  for (std::uint32_t k = 1; k < sim::kFaultKinds; ++k)
    if (applicable & (1u << k)) kinds[count++] = static_cast<sim::Fault>(k);
  if (count == 0) return sim::kFaultNone;
  *param = SimMix(draw);
  return kinds[SimDrawPick(draw, count)];
}

constexpr std::uint32_t Kinds(std::initializer_list<sim::Fault> faults) {
  std::uint32_t bits = 0;
  for (sim::Fault f : faults) bits |= 1u << f;
  return bits;
}

// Changes the reply bytes that a receive hands over (never the controller's own copy).
void Corrupt(sim::Fault fault, std::uint64_t param, std::uint8_t* bytes, std::uint32_t count) {
  if (fault == sim::kFaultBitFlip) {
    bytes[(param >> 3) % count] ^= static_cast<std::uint8_t>(1u << (param & 7));
  } else if (fault == sim::kFaultSumKept) {
    const std::uint32_t i = static_cast<std::uint32_t>(param >> 8) % count;
    const std::uint32_t j = (i + 1 + static_cast<std::uint32_t>(param >> 24) % (count - 1)) % count;
    const std::uint8_t d = static_cast<std::uint8_t>(1 + (param & 0xFF) % 255);
    bytes[i] = static_cast<std::uint8_t>(bytes[i] + d);
    bytes[j] = static_cast<std::uint8_t>(bytes[j] - d);
  }
}

// A length byte other than `length`: out of 2..128 for kFaultLengthRange, in it otherwise.
std::uint8_t WrongLength(sim::Fault fault, std::uint64_t param, std::uint8_t length) {
  if (fault == sim::kFaultLengthRange) {
    const std::uint32_t pick = static_cast<std::uint32_t>(param % 129);  // 0, 1, 129..255
    return static_cast<std::uint8_t>(pick < 2 ? pick : pick + 127);
  }
  std::uint8_t other = static_cast<std::uint8_t>(2 + param % 126);  // 2..127
  if (other >= length) ++other;                                    // never `length`
  return other;
}

// Ends this process in the middle of its transaction, as a kill would: the command lock
// stays owned until the system sees the owner gone.
void EndIfKilled(sim::Fault fault) {
  if (fault == sim::kFaultKilled) TerminateProcess(GetCurrentProcess(), sim::kKilledExitCode);
}

void AskDriver(DWORD code, void* out, DWORD outSize) {
  HANDLE device = CreateFileA("\\\\.\\LM78", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (device == INVALID_HANDLE_VALUE) return;
  DWORD returned = 0;
  DeviceIoControl(device, code, nullptr, 0, out, outSize, &returned, nullptr);
  CloseHandle(device);
}

void TellDriverWakeSeen() { AskDriver(LM78SIM_IOCTL_WAKE_SEEN, nullptr, 0); }

// Records the driver's faults since the last frame for this process. Frames and status
// reads are made only under the command lock, so they are the holder's.
void RecordStatusFaults() {
  Lm78SimFaultsMade made{};
  AskDriver(LM78SIM_IOCTL_TAKE_FAULTS, &made, sizeof made);
  for (std::uint32_t i = 0; i < made.refused + made.busy; ++i)
    Record(sim::kCallStatus, 0, nullptr, 0, 0, InterlockedIncrement(&busLog->next), Ticks(),
           i < made.refused ? sim::kFaultStatusRefused : sim::kFaultBusy);
}

// Feeds one byte of a request to the controller; true when it completed a wake frame.
// `framed` is set when the byte completed any frame.
bool Feed(sim::Controller& c, std::uint8_t byte, bool* framed) {
  switch (sim::FeedFrame(c.request, byte)) {
    case sim::FrameStep::kStarted:
      c.replySize = c.replyTaken = 0;  // a new request drops an unread reply
      return false;
    case sim::FrameStep::kMore:
      return false;
    case sim::FrameStep::kComplete:
      *framed = true;
      break;
  }
  if (!sim::FrameSumHolds(c.request)) {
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

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Freed by FreeLibrary (not at process exit, when the system takes everything back).
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    sim::CloseBusLog(&busLog, &logMapping);
  }
  return TRUE;
}

__declspec(dllexport) std::int32_t __cdecl I2C_Open(void) {
  ReadScript();
  if (!busLog) return 0;
  if (script.openHoldMs) Sleep(script.openHoldMs);
  const std::uint64_t start = Ticks();
  const LONG seq = InterlockedIncrement(&busLog->next);
  const std::int32_t result = ++opens > script.openFailures ? 1 : 0;
  Record(sim::kCallOpen, 0, nullptr, 0, result ? 0 : 1, seq, start);
  return result;
}

// `kib` KiB of this thread's stack, every page of it written: the block comes from alloca,
// whose probes grow the stack page by page, as Windows requires.
__attribute__((noinline)) void UseStack(std::uint32_t kib) {
  const std::uint32_t size = kib * 1024u;
  volatile std::uint8_t* block = static_cast<volatile std::uint8_t*>(__builtin_alloca(size));
  for (std::uint32_t at = 0; at < size; at += 4096) block[at] = 1;
}

__declspec(dllexport) std::int32_t __cdecl I2C_Send(std::uint32_t address,
                                                    const std::uint8_t* bytes,
                                                    std::int32_t count) {
  ReadScript();
  if (!busLog) return 1;
  if (script.sendStackKib) UseStack(script.sendStackKib);
  const Transfer transfer = BeginTransfer();
  overreadNext = false;
  std::uint64_t param = 0;
  const sim::Fault fault =
      DrawFault(Kinds({sim::kFaultSendRefused}), &param);
  if (script.sendHoldMs) Sleep(script.sendHoldMs);
  if (fault == sim::kFaultHeld) Sleep(script.holdMs);
  std::int32_t result = 0;
  bool wake = false, framed = false;
  if (++sends == script.failingSend || address != script.address || count < 0 ||
      fault == sim::kFaultSendRefused) {
    result = script.failResult;  // no acknowledgement
  } else {
    for (std::int32_t i = 0; i < count; ++i) wake |= Feed(busLog->controller, bytes[i], &framed);
  }
  EndTransfer(transfer, sim::kCallSend, address, bytes, count, result, fault);
  if (wake) TellDriverWakeSeen();
  if (framed && script.statusFaults) RecordStatusFaults();
  EndIfKilled(fault);
  return result;
}

__declspec(dllexport) std::int32_t __cdecl I2C_Receive(std::uint32_t address,
                                                       std::uint8_t* buffer,
                                                       std::int32_t count) {
  ReadScript();
  if (!busLog) return 1;
  const Transfer transfer = BeginTransfer();
  sim::Controller& c = busLog->controller;
  const bool overread = overreadNext;
  overreadNext = false;
  // After a mismatched length byte the controller goes on sending whatever its reply
  // buffer holds past the frame: bytes of an earlier, longer reply.
  const std::uint32_t available =
      overread ? sizeof c.reply - c.replyTaken : c.replySize - c.replyTaken;
  const bool answers = ++receives != script.failingReceive && address == script.address &&
                       count >= 0 && available >= static_cast<std::uint32_t>(count);
  const bool lengthByte = c.replyTaken == 0 && count == 1;
  std::uint32_t applicable = Kinds({sim::kFaultReceiveRefused});
  if (answers && lengthByte) applicable |= Kinds({sim::kFaultLengthRange, sim::kFaultLengthMismatch});
  if (answers && !lengthByte && count >= 2) applicable |= Kinds({sim::kFaultBitFlip, sim::kFaultSumKept});
  std::uint64_t param = 0;
  const sim::Fault fault = DrawFault(applicable, &param);
  if (fault == sim::kFaultHeld) Sleep(script.holdMs);
  std::int32_t result = script.failResult;
  if (answers && fault != sim::kFaultReceiveRefused) {
    std::memcpy(buffer, c.reply + c.replyTaken, static_cast<std::size_t>(count));
    c.replyTaken += static_cast<std::uint32_t>(count);
    if (fault == sim::kFaultLengthRange || fault == sim::kFaultLengthMismatch) {
      buffer[0] = WrongLength(fault, param, buffer[0]);
      overreadNext = fault == sim::kFaultLengthMismatch;
    }
    Corrupt(fault, param, buffer, static_cast<std::uint32_t>(count));
    result = 0;
  }
  EndTransfer(transfer, sim::kCallReceive, address, result == 0 ? buffer : nullptr, count,
              result, fault);
  EndIfKilled(fault);
  return result;
}

}  // extern "C"
