/*
 * Runs one named end-to-end case and gives the cases their tools: loading the DLL, comparing bus
 * lines, polling and starting helper processes. Failed checks do not stop a case; they add to one
 * shared counter, from which the verdict is made at the end.
 */
#include "harness.h"

#include <cstring>

namespace e2e {

using namespace simctl;
using namespace proc;

int failures = 0;

// The verdict rests on the whole process's counter, so a check that failed before the case ran
// also makes it FAIL.
int RunCase(const Case* cases, std::size_t count, const std::string& name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (name != cases[i].name) continue;
    cases[i].run();
    std::printf("%s: %s (%d failed checks)\n", cases[i].name, failures ? "FAIL" : "PASS",
                failures);
    return failures ? 1 : 0;
  }
  std::printf("unknown case '%s'\n", name.c_str());
  return 2;
}

Library Load() {
  Library library = zelh8w::Load("ZELH8w.dll");
  if (library.module == nullptr) {
    std::printf("FAIL: LoadLibraryA(ZELH8w.dll): error %lu\n", GetLastError());
    ++failures;
    return library;
  }
  CHECK(library.Complete());
#ifdef ZELH8W_TWIN_CASES
  // The twin's helper loads the 32-bit DLL at the first call, not at LoadLibrary: make
  // that call here, so that the cases see the load's traffic and handles where a 32-bit
  // client has them.
  if (library.Complete()) library.loaded();
#endif
  return library;
}

Library LoadFresh(const std::string& script) {
  SetScript(script);
  CHECK(SetDriverReady());
  // Cleared before the load, so that bus traffic made by the load itself stays in the log.
  ResetBusLog();
  return Load();
}

void Unload(Library& library) { zelh8w::Unload(&library); }

Caller::Caller() { std::memset(buffer, 0xEE, sizeof buffer); }

// Holds only while all 158 bytes are still 0xEE and the count is still -77, so a count set to 0
// already shows as a write.
bool Caller::Untouched() const {
  for (std::uint8_t byte : buffer)
    if (byte != 0xEE) return false;
  return count == -77;
}

// A count of zero or below, the initial -77 included, gives an empty payload.
Bytes Caller::Payload() const { return Bytes(buffer, buffer + (count > 0 ? count : 0)); }

std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// Values wrap at 256: with seed 0xF0, the third byte is 240 + 26 = 266, stored as 0x0A.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

void PrintLines(const char* title, const Lines& lines) {
  std::printf("%s:\n", title);
  for (const auto& line : lines) std::printf("  %s\n", line.c_str());
}

void CheckLines(const Lines& expected, const Lines& actual, const char* what) {
  if (expected == actual) return;
  std::printf("FAIL: %s\n", what);
  PrintLines("expected", expected);
  PrintLines("got", actual);
  ++failures;
}

Lines BusSince(LONG mark) { return Describe(EntriesAfter(mark)); }

std::size_t CountCalls(const std::vector<Entry>& entries, std::uint8_t call) {
  std::size_t n = 0;
  for (const auto& entry : entries) n += entry.call == call;
  return n;
}

// The condition is polled every 20 ms; a timeout of 0 returns false without trying it.
bool WaitFor(bool (*condition)(), DWORD timeoutMs) {
  const std::uint64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    if (condition()) return true;
    Sleep(20);
  }
  return false;
}

namespace {

bool NameFree(const char* name) {
  HANDLE lock = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
  if (!lock) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const DWORD wait = WaitForSingleObject(lock, 0);
  // An abandoned mutex also passes to this thread, so it is released too, though the result below
  // counts it as not free. After a timeout there is nothing to release.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(lock);
  CloseHandle(lock);
  return wait == WAIT_OBJECT_0;
}

}  // namespace

bool LockFree() { return NameFree(kLockName) && NameFree(kGlobalLockName); }

bool WakeFrameSeen() { return DriverCounters().wakesSeen >= 1; }

HANDLE SpawnReady(const std::string& role, const char* readyEvent) {
  HANDLE ready = NamedEvent(readyEvent);
  // Cleared before the spawn: a signal left from an earlier helper would end the wait at once, and
  // a later reset could wipe out the new one.
  ResetEvent(ready);
  HANDLE process = Spawn(role);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 20000));
  CloseHandle(ready);
  return process;
}

HANDLE StartOwnerInHandshake() {
  // Set before the spawn, so that the client already meets a sleeping controller at its first
  // status read.
  CHECK(ConfigureDriver(0x00, 0x00, LM78SIM_NEVER));
  HANDLE owner = Spawn("read-once");
  CHECK(WaitFor(WakeFrameSeen, 20000));
  return owner;
}

}  // namespace e2e
