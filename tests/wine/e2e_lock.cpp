// End to end: the command lock across processes.
#include <aclapi.h>

#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

// A send-then-read while the lock is held past its limit: 0 after its 10 s (which cover
// both names' waits together), the caller's buffer untouched, nothing on the bus.
void ReadGivesUp(Library& library, const char* held) {
  Caller caller;
  const LONG mark = LastSeq();
  const std::uint64_t start = NowMs();
  CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, &caller.count));
  const std::uint64_t timedOut = NowMs() - start;
  std::printf("%s: send-then-read gave up after %llu ms\n", held,
              static_cast<unsigned long long>(timedOut));
  CHECK(timedOut >= 9900 && timedOut <= 11500);
  CHECK(caller.Untouched());
  CHECK_EQ(0, EntriesAfter(mark).size());
}

// A send-with-data that waits without a limit: its frame goes out once the holder that
// took the lock at `heldSince` lets go after `holdMs`.
void SendWaitsForHolder(Library& library, std::uint64_t heldSince, DWORD holdMs) {
  const std::uint8_t data[] = {0x01, 0x02};
  const LONG mark = LastSeq();
  CHECK_EQ(1, library.send(0x60, 0x20, data, 2));
  const std::uint64_t sent = NowMs() - heldSince;
  std::printf("send-with-data went out after %llu ms, once the holder let go\n",
              static_cast<unsigned long long>(sent));
  CHECK(sent >= holdMs - 100);
  CHECK(sent <= holdMs + 5000);
  CheckLines({"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}, BusSince(mark), "waited frame");
}

}  // namespace

// Send-then-read gives up after its 10 s; send-with-data waits without a limit: the lock
// is held for longer than any time limit of the library.
void LockTimeout() {
  constexpr DWORD kHoldMs = 45000;
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  HANDLE holder = SpawnReady("hold-lock " + std::to_string(kHoldMs), kHolderReady);
  const std::uint64_t start = NowMs();
  const DWORD handles = HandleCount();
  ReadGivesUp(library, "the session's name held");
  CHECK_EQ(handles, HandleCount());
  // h8cmd's read gives up alike, and says that the lock is held and what to do next.
  std::string said;
#ifdef ZELH8W_TWIN_CASES
  const std::string tools = ProgramFolder() + "..\\";  // the 32-bit tools, above the client
#else
  const std::string tools = ProgramFolder();
#endif
  CHECK_EQ(4, Run("\"" + tools + "h8cmd.exe\" read 0x60 0x10", &said));
  CheckLines({"h8cmd: the send-then-read call answered 0: the lock is held by another process; "
              "run h8cmd doctor, whose lock line names it, then the program with "
              "diagnostic\\ZELH8w.dll under h8trace: its lines say why each call answered 0"},
             SplitLines(said), "h8cmd read while the lock is held");
  SendWaitsForHolder(library, start, kHoldMs);
  CHECK_EQ(handles, HandleCount());
  CHECK_EQ(0, WaitExit(holder, 10000));
  Unload(library);
}

// A peer that holds only the global name (a program of another session, as Windows sees
// it; under Wine, which keeps the two names apart, any process) keeps every copy of this
// library off the bus as one holding the session's name does.
void LockTimeoutGlobal() {
  constexpr DWORD kHoldMs = 25000;
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  HANDLE global = SpawnReady("hold-lock " + std::to_string(kHoldMs) + " global", kHolderReady);
  const std::uint64_t start = NowMs();
  const DWORD handles = HandleCount();
  ReadGivesUp(library, "the global name held");
  // The session's name held for 3 s as well: the global name's wait gets what is left.
  HANDLE first = SpawnReady("hold-lock 3000", kHolderReady);
  ReadGivesUp(library, "both names held, the session's for 3 s");
  CHECK_EQ(0, WaitExit(first, 10000));
  CHECK_EQ(handles, HandleCount());
  SendWaitsForHolder(library, start, kHoldMs);
  CHECK_EQ(handles, HandleCount());
  CHECK_EQ(0, WaitExit(global, 10000));
  Unload(library);
}

void LockAbandoned() {
  SetScript("reply.10=aabbcc");
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  const DWORD handles = HandleCount();
  HANDLE keeper = nullptr;

  // The owner dies holding both names; the read that meets the first one abandoned gives
  // the global one back too, so the next read finds both free.
  for (const bool thenRead : {true, false}) {
    HANDLE owner = StartOwnerInHandshake();
    if (keeper == nullptr) {  // a third client, whose handles keep the objects alive
      keeper = SpawnReady("keep-handle", kKeeperReady);
    }
    Kill(owner);
    CHECK(SetDriverReady());
    const LONG mark = LastSeq();
    const std::uint64_t start = NowMs();
    if (thenRead) {
      Caller caller;
      CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, &caller.count));
      const std::uint64_t elapsed = NowMs() - start;
      std::printf("abandoned lock: send-then-read answered 0 after %llu ms\n",
                  static_cast<unsigned long long>(elapsed));
      CHECK(elapsed < 2000);
      CHECK(caller.Untouched());
      CHECK_EQ(0, EntriesAfter(mark).size());
      CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
      CHECK_EQ(3, caller.count);
    } else {
      const std::uint8_t data[] = {0x01, 0x02};
      CHECK_EQ(1, library.send(0x60, 0x20, data, 2));
      std::printf("abandoned lock: send-with-data went on after %llu ms\n",
                  static_cast<unsigned long long>(NowMs() - start));
      CheckLines({"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}, BusSince(mark),
                 "frame after abandonment");
    }
  }
  Kill(keeper);
  CHECK_EQ(handles, HandleCount());
  Unload(library);
  // Every handle of the library's is closed: with the others gone, so are the objects.
  for (const char* name : {kLockName, kGlobalLockName}) {
    HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, name);
    CHECK(lock == nullptr);
    CHECK_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    if (lock) CloseHandle(lock);
  }
}

void LockObject() {
  SetScript("");
  ResetBusLog();
  HANDLE owner = StartOwnerInHandshake();
  // Both names, made with the same protection, owned by the client in its handshake.
  for (const char* name : {kLockName, kGlobalLockName}) {
    HANDLE lock = OpenMutexA(READ_CONTROL | SYNCHRONIZE, FALSE, name);
    CHECK(lock != nullptr);
    if (!lock) continue;
    CHECK_EQ(WAIT_TIMEOUT, WaitForSingleObject(lock, 0));  // owned by the client
    PACL dacl = reinterpret_cast<PACL>(1);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    CHECK_EQ(ERROR_SUCCESS, GetSecurityInfo(lock, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &dacl, nullptr, &descriptor));
    CHECK(dacl == nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    CHECK(GetSecurityDescriptorControl(descriptor, &control, &revision));
    CHECK((control & SE_DACL_PRESENT) != 0);
    std::printf("lock \"%s\": DACL %s, %s\n", name,
                (control & SE_DACL_PRESENT) ? "present" : "absent",
                dacl == nullptr ? "null" : "a list");
    LocalFree(descriptor);
    CloseHandle(lock);
  }
  Kill(owner);
  CHECK(SetDriverReady());
}

// Another kind of object holds the lock's name: the lock cannot be opened, so neither
// transaction goes on, and nothing is left open. One under the global name leaves the
// session's name alone: both transactions go on under it, as older copies of the library.
void LockNameTaken() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kLockName);
  CHECK(squatter != nullptr);
  const DWORD handles = HandleCount();
  const LONG mark = LastSeq();
  Caller caller;
  const std::uint8_t data[] = {0x01, 0x02};
  CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CHECK_EQ(0, library.send(0x60, 0x20, data, 2));
  CHECK(caller.Untouched());
  CHECK_EQ(0, EntriesAfter(mark).size());
  CHECK_EQ(0, DriverCounters().readRequests);  // not even the status was read
  CHECK_EQ(handles, HandleCount());
  CloseHandle(squatter);
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));

  HANDLE globalSquatter = CreateEventA(nullptr, TRUE, FALSE, kGlobalLockName);
  CHECK(globalSquatter != nullptr);
  Caller after;
  const LONG globalMark = LastSeq();
  CHECK_EQ(1, library.read(0x60, 0x10, after.buffer, &after.count));
  CHECK(Hex(after.Payload()) == "aabbcc");
  CHECK_EQ(1, library.send(0x60, 0x20, data, 2));
  CheckLines({"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 -> 10 aa bb cc bf",
              "S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"},
             BusSince(globalMark), "frames beside an event under the global name");
  CHECK_EQ(handles, HandleCount());
  CloseHandle(globalSquatter);
  Unload(library);
}

// Helper roles, started as child processes.

int HoldLock(DWORD milliseconds, const char* name) {
  HANDLE lock = CreateMutexA(nullptr, FALSE, name);
  if (!lock || WaitForSingleObject(lock, INFINITE) != WAIT_OBJECT_0) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kHolderReady);
  if (ready) SetEvent(ready);
  Sleep(milliseconds);
  ReleaseMutex(lock);
  CloseHandle(lock);
  return 0;
}

int ReadOnce() {
  Library library = Load();
  if (!library.module) return 2;
  Caller caller;
  return library.read(0x60, 0x10, caller.buffer, &caller.count) == 1 ? 0 : 1;
}

int KeepHandle() {
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  HANDLE global = CreateMutexA(nullptr, FALSE, kGlobalLockName);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kKeeperReady);
  if (!lock || !global || !ready) return 2;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}

}  // namespace e2e
