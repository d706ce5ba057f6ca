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
// The controller itself is the model (sim/model/controller.h), shared with the simulator
// flavour of ZELH8w.dll; here it lives in the bus log, one for every process, and asks the
// stand-in driver for nothing but what the driver keeps (the status byte). Its script is
// ZELH8sim.txt beside this DLL and ZELH8SIM_SCRIPT (sim/model/script_sources.h); every item
// is listed in README.md ("The simulator's script"). A script with a mistake is refused:
// I2C_Open answers 0 and a debug line says why.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus_log.h"
#include "controller.h"
#include "lm78_sim_control.h"
#include "script_sources.h"

namespace {

sim::Script script;
bool scriptRead = false;
bool scriptRefused = false;
sim::Caller caller;
HANDLE logMapping = nullptr;
sim::BusLog* busLog = nullptr;

void TagClient() {
  char text[32];
  const DWORD size = GetEnvironmentVariableA("ZELH8SIM_CLIENT", text, sizeof text);
  if (size == 0 || size >= sizeof text || !busLog) return;
  auto& tag = busLog->tags[static_cast<std::uint32_t>(InterlockedIncrement(&busLog->clientTags) - 1) %
                           sim::kClientTags];
  tag.client = static_cast<std::uint32_t>(caller.faultClient);
  tag.since = busLog->next;
  MemoryBarrier();
  tag.pid = static_cast<LONG>(GetCurrentProcessId());
}

void AskDriver(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  HANDLE device = CreateFileA("\\\\.\\LM78", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (device == INVALID_HANDLE_VALUE) return;
  DWORD returned = 0;
  DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
  CloseHandle(device);
}

void ReadScript() {
  if (scriptRead) return;
  scriptRead = true;
  busLog = sim::OpenBusLog(&logMapping);
  sim::StartCaller(&caller);
  TagClient();
  wchar_t folder[MAX_PATH];
  sim::ScriptError error;
  if (!sim::LoadScript(nullptr, sim::ModuleFolder(&script, folder, MAX_PATH) ? folder : nullptr,
                       &script, &error)) {
    scriptRefused = true;
    char line[sizeof error.text + 32];
    std::snprintf(line, sizeof line, "i2cW (simulator): script refused: %s", error.text);
    OutputDebugStringA(line);
    return;
  }
  // The status items go to the driver, which answers the status reads.
  if (script.statusScripted) {
    const Lm78SimConfig config = sim::StatusConfig(script);
    AskDriver(LM78SIM_IOCTL_CONFIGURE, &config, sizeof config, nullptr, 0);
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
  sim::ChargeBusTime(script, caller, count);
  Record(call, address, bytes, count, result, InterlockedIncrement(&busLog->next),
         transfer.start, fault);
  UnlockBus();
}

void TellDriverWakeSeen() { AskDriver(LM78SIM_IOCTL_WAKE_SEEN, nullptr, 0, nullptr, 0); }

// Records the driver's faults since the last frame for this process. Frames and status
// reads are made only under the command lock, so they are the holder's.
void RecordStatusFaults() {
  Lm78SimFaultsMade made{};
  AskDriver(LM78SIM_IOCTL_TAKE_FAULTS, nullptr, 0, &made, sizeof made);
  for (std::uint32_t i = 0; i < made.refused + made.busy; ++i)
    Record(sim::kCallStatus, 0, nullptr, 0, 0, InterlockedIncrement(&busLog->next), Ticks(),
           i < made.refused ? sim::kFaultStatusRefused : sim::kFaultBusy);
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
  const std::int32_t opened = scriptRefused ? 0 : sim::Open(script, caller);
  const std::uint64_t start = Ticks();
  const LONG seq = InterlockedIncrement(&busLog->next);
  Record(sim::kCallOpen, 0, nullptr, 0, opened ? 0 : 1, seq, start);
  return opened;
}

__declspec(dllexport) std::int32_t __cdecl I2C_Send(std::uint32_t address,
                                                    const std::uint8_t* bytes,
                                                    std::int32_t count) {
  ReadScript();
  if (!busLog) return 1;
  sim::BeforeSend(script);
  const Transfer transfer = BeginTransfer();
  const sim::Outcome outcome = sim::Send(script, caller, busLog->controller, address, bytes, count);
  EndTransfer(transfer, sim::kCallSend, address, bytes, count, outcome.result, outcome.fault);
  if (outcome.wake) TellDriverWakeSeen();
  if (outcome.framed && script.statusFaults) RecordStatusFaults();
  sim::AfterCall(outcome);
  return outcome.result;
}

__declspec(dllexport) std::int32_t __cdecl I2C_Receive(std::uint32_t address,
                                                       std::uint8_t* buffer,
                                                       std::int32_t count) {
  ReadScript();
  if (!busLog) return 1;
  const Transfer transfer = BeginTransfer();
  const sim::Outcome outcome =
      sim::Receive(script, caller, busLog->controller, address, buffer, count);
  EndTransfer(transfer, sim::kCallReceive, address, outcome.result == 0 ? buffer : nullptr, count,
              outcome.result, outcome.fault);
  sim::AfterCall(outcome);
  return outcome.result;
}

}  // extern "C"
