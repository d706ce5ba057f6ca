// The verbs that make one kind of call: status, send and read.
#include <cstdio>

#include "front/command_lock_name.h"
#include "library.h"
#include "simulator_flavour.h"
#include "messages.h"
#include "output.h"

namespace h8cmd {

namespace {

// The library, loaded and ready for commands; otherwise the failure is reported.
bool ReadyLibrary(const Options& options, zelh8w::Library* dll, int* exitCode) {
  // Both failure paths leave the code to exit with in *exitCode, so callers return it without
  // reporting again.
  if (!LoadLibraryFor(options, dll, exitCode)) return false;
  if (dll->loaded() == 1) return true;
  *exitCode = Fail(options, kExitNotLoaded, "not-loaded", kNotLoadedMessage);
  return false;
}

// Makes the call --repeat times, --interval apart; the last failure's code wins.
template <typename Call>
int Repeat(const Options& options, Call call) {
  // Zero repeats make no call and return kExitOk.
  int exitCode = kExitOk;
  for (std::uint32_t i = 0; i < options.repeat; ++i) {
    // The pause falls between calls only: 3 repeats at 100 ms sleep twice, 200 ms in all.
    if (i > 0 && options.intervalMs > 0) Sleep(options.intervalMs);
    const int code = call();
    // A failure does not stop the loop, and a later success does not clear it: success, failure,
    // success still returns the failure's code.
    if (code != kExitOk) exitCode = code;
    std::fflush(stdout);
  }
  return exitCode;
}

// Whether another process holds one of the lock's names right now: zero-time waits, in
// the library's order (the session's name, then the global one), that never block.
bool LockHeldElsewhere() {
  for (const char* name : {H8_COMMAND_LOCK_NAME, H8_COMMAND_LOCK_GLOBAL_NAME}) {
    // Opening, not creating, leaves no new mutex behind. The wait needs SYNCHRONIZE and
    // ReleaseMutex needs MUTEX_MODIFY_STATE; a name that cannot be opened counts as not held.
    HANDLE lock = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    if (!lock) continue;
    const DWORD wait = WaitForSingleObject(lock, 0);
    // An abandoned wait also grants ownership, so it must be released too; closing the handle
    // alone would not give the mutex back.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(lock);
    CloseHandle(lock);
    // Only a timeout means that another thread owns the mutex. A Win32 mutex is recursive, so one
    // already owned by this thread would not show up here.
    if (wait == WAIT_TIMEOUT) return true;
  }
  return false;
}

// What to do after a call that answered 0: the library says no more than that.
std::string NextStep() {
  // The lock is probed after the call has failed, so a holder that let go in between goes
  // unmentioned.
  return std::string(LockHeldElsewhere()
                         ? ": the lock is held by another process; run h8cmd doctor, whose "
                           "lock line names it"
                         : "; run h8cmd doctor") +
         ", then the program with diagnostic\\ZELH8w.dll under h8trace: its lines say why "
         "each call answered 0";
}

JsonObject CallLine(const Options& options, int32_t result) {
  JsonObject line = JsonLine(options);
  line["address"] = options.address;
  line["cmd"] = options.command;
  if (options.verb == "send") line["data"] = HexBytes(options.data.data(), options.data.size(), true);
  line["result"] = result;
  return line;
}

}  // namespace

// Goes through LoadLibraryFor rather than ReadyLibrary because "not loaded" is an answer here,
// printed in the chosen format, not an early failure. The simulator warning leaves the exit code
// alone.
int RunStatus(const Options& options) {
  zelh8w::Library dll;
  int exitCode = kExitOk;
  if (!LoadLibraryFor(options, &dll, &exitCode)) return exitCode;
  const bool ready = dll.loaded() == 1;
  const bool simulator = IsSimulatorFlavour(LibraryPath(options));
  if (options.json) {
    JsonObject line = JsonLine(options);
    line["loaded"] = ready;
    if (simulator) line["warning"] = kSimulatorMessage;
    if (!ready) line["error"] = "not-loaded";
    PrintJson(line);
  } else {
    text::WriteLine(stdout, ready ? "ZELH8w.dll: loaded" : "ZELH8w.dll: not loaded");
    if (simulator) text::WriteLine(stdout, std::string("warning: ") + kSimulatorMessage);
  }
  return ready ? kExitOk : kExitNotLoaded;
}

int RunSend(const Options& options) {
  zelh8w::Library dll;
  int exitCode = kExitOk;
  if (!ReadyLibrary(options, &dll, &exitCode)) return exitCode;
  // The library is loaded once and serves every repetition.
  return Repeat(options, [&] {
    const int32_t result = dll.send(static_cast<int32_t>(options.address),
                                    static_cast<int32_t>(options.command), options.data.data(),
                                    static_cast<int32_t>(options.data.size()));
    if (result != 1)
      return Fail(options, kExitCallFailed, "call-failed",
                  "the send-with-data call answered 0" + NextStep(), CallLine(options, result));
    if (options.json) PrintJson(CallLine(options, result));
    else text::WriteLine(stdout, "sent " + std::to_string(options.data.size()) +
                                     (options.data.size() == 1 ? " data byte" : " data bytes"));
    // The lambda's return type is deduced, so this return must be an int like the one from Fail.
    return int{kExitOk};
  });
}

int RunRead(const Options& options) {
  zelh8w::Library dll;
  int exitCode = kExitOk;
  if (!ReadyLibrary(options, &dll, &exitCode)) return exitCode;
  return Repeat(options, [&] {
    // The read call is given no buffer size, so the buffer has to hold the largest payload.
    uint8_t payload[H8_MAX_PAYLOAD];
    int32_t count = 0;
    const int32_t result = dll.read(static_cast<int32_t>(options.address),
                                    static_cast<int32_t>(options.command), payload, &count);
    // The count is used only after a result of 1; otherwise the length is 0 and the uninitialised
    // buffer is never printed.
    const std::size_t length = result == 1 ? static_cast<std::size_t>(count) : 0;
    JsonObject line = CallLine(options, result);
    line["length"] = length;
    line["payload"] = HexBytes(payload, length, true);
    if (result != 1)
      return Fail(options, kExitCallFailed, "call-failed",
                  "the send-then-read call answered 0" + NextStep(), line);
    // In text form three bytes end in "(3 bytes)", while an empty payload prints just "(0 bytes)"
    // with no leading space.
    if (options.json) PrintJson(line);
    else text::WriteLine(stdout, HexBytes(payload, length) + (length ? " " : "") + "(" +
                                     std::to_string(length) +
                                     (length == 1 ? " byte)" : " bytes)"));
    return int{kExitOk};
  });
}

}  // namespace h8cmd
