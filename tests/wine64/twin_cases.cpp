// End to end through the 64-bit twin of ZELH8w.dll, in the cases that only it has: its
// threads, its helper's life and death, its files, and the helper's own door.
#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <thread>

#include "fake_twin.h"
#include "foreign_folder.h"
#include "harness.h"
#include "last_error_steps.h"
#include "listener.h"
#include "shared/twin_protocol.h"
#include "wide_processes.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

const Lines kSendFrame = {"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"};
const Lines kReadFrames = {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05",
                           "R 60 5 -> 10 aa bb cc bf"};
const std::uint8_t kData[] = {0x01, 0x02};
// Set as the last error before each call, as a value that no call sets (bit 29: an
// application's): what a call leaves there is then its own.
constexpr DWORD kSentinel = 0x20C0FFEE;

Lines Joined(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The helpers started by process `parent` that are running now.
std::vector<DWORD> HelpersOf(DWORD parent) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"ZELH8w32host.exe") == 0)
      found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

std::vector<DWORD> OurHelpers() { return HelpersOf(GetCurrentProcessId()); }
bool NoHelperOfOurs() { return OurHelpers().empty(); }

DWORD OnlyHelper() {
  const std::vector<DWORD> helpers = OurHelpers();
  CHECK_EQ(1, helpers.size());
  return helpers.empty() ? 0 : helpers[0];
}

// Whether process `pid` has ended, or does within `timeoutMs`.
bool Ends(DWORD pid, DWORD timeoutMs) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

void KillProcess(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  CHECK(process != nullptr);
  if (process) Kill(process);
}

// The twin copied into `folder` (UTF-8, trailing backslash), loaded by its wide path.
Library LoadFrom(const std::string& folder) {
  Library library = zelh8w::LookUp(LoadLibraryW(Wide(folder + "ZELH8w.dll").c_str()));
  if (!library.Complete()) {
    std::printf("FAIL: cannot load the twin from %s: error %lu\n", folder.c_str(), GetLastError());
    ++failures;
  }
  return library;
}

// This program's temporary folder, UTF-8, with a trailing backslash.
std::string TempFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  return n && n <= MAX_PATH ? Utf8(std::wstring(path, n)) : std::string("C:\\");
}

const std::vector<std::string> kTwinFiles = {"ZELH8w.dll", "ZELH8w32\\ZELH8w32host.exe",
                                             "ZELH8w32\\ZELH8w.dll", "ZELH8w32\\i2cW.dll"};

}  // namespace

void TwinSmoke() {
  {
    // The combined export answers 1 in the twin itself, as the 32-bit DLL does: no helper.
    Library bare = zelh8w::Load("ZELH8w.dll");
    CHECK(bare.Complete());
    if (!bare.Complete()) return;
    CHECK_EQ(1, bare.combined());
    CHECK(NoHelperOfOurs());
    zelh8w::Unload(&bare);
  }
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());
  Caller caller;
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  CHECK_EQ(1, library.combined());
  Unload(library);
}

// Each thread waits under its own rules: while another process holds the lock for 13 s,
// one thread's read gives up after 10 s and another's send waits on to the end.
void TwinThreads() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  HANDLE holder = SpawnReady("hold-lock 13000", kHolderReady);
  const std::uint64_t start = NowMs();
  std::int32_t readResult = -1, sendResult = -1;
  std::uint64_t readMs = 0, sendMs = 0;
  Caller caller;
  std::thread reader([&] {
    readResult = library.read(0x60, 0x10, caller.buffer, &caller.count);
    readMs = NowMs() - start;
  });
  std::thread sender([&] {
    sendResult = library.send(0x60, 0x20, kData, 2);
    sendMs = NowMs() - start;
  });
  reader.join();
  const bool sendStillWaiting = sendMs == 0;
  sender.join();
  std::printf("read answered %d after %llu ms, send %d after %llu ms\n", readResult,
              static_cast<unsigned long long>(readMs), sendResult,
              static_cast<unsigned long long>(sendMs));
  CHECK_EQ(0, readResult);
  CHECK(readMs >= 9900 && readMs <= 11500);
  CHECK(caller.Untouched());
  CHECK(sendStillWaiting);
  CHECK_EQ(1, sendResult);
  CHECK(sendMs >= 12900 && sendMs <= 20000);
  CHECK_EQ(0, WaitExit(holder, 20000));
  Unload(library);
}

namespace {

DWORD ThreadsOf(DWORD pid) {
  DWORD count = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == pid;
  CloseHandle(snapshot);
  return count;
}

}  // namespace

// 256 calls at once while another process holds the lock for 13 s, half reads and half
// sends: each is lent a connection of its own and answers as in a 32-bit client (the reads
// 0 after their 10 s, the sends 1 once the lock is free), none with the twin's code for
// too many calls. Afterwards the helper's threads and this process's handles are back
// where they were, but for the idle connections kept.
void TwinBurst() {
  constexpr int kCalls = 256;
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());  // the helper runs, with one idle connection
  const DWORD helper = OnlyHelper();
  const DWORD helperThreads = ThreadsOf(helper);
  DWORD handles = 0;
  CHECK(GetProcessHandleCount(GetCurrentProcess(), &handles));

  HANDLE holder = SpawnReady("hold-lock 13000", kHolderReady);
  const std::uint64_t start = NowMs();
  struct Outcome {
    std::int32_t result = -1;
    DWORD error = 0;
    std::uint64_t ms = 0;
  };
  std::vector<Outcome> outcomes(kCalls);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i)
    threads.emplace_back([&, i] {
      Outcome& o = outcomes[i];
      SetLastError(kSentinel);
      if (i % 2) {
        Caller caller;
        o.result = library.read(0x60, 0x10, caller.buffer, &caller.count);
      } else {
        o.result = library.send(0x60, 0x20, kData, 2);
      }
      o.error = GetLastError();
      o.ms = NowMs() - start;
    });
  for (std::thread& thread : threads) thread.join();
  CHECK_EQ(0, WaitExit(holder, 20000));
  int readsZero = 0, sendsOne = 0, tooMany = 0;
  std::uint64_t readFirst = ~0ull, readLast = 0, sendFirst = ~0ull;
  for (int i = 0; i < kCalls; ++i) {
    const Outcome& o = outcomes[i];
    tooMany += o.error == twin::kErrorTooManyThreads;
    if (i % 2) {
      readsZero += o.result == 0;
      readFirst = std::min(readFirst, o.ms);
      readLast = std::max(readLast, o.ms);
    } else {
      sendsOne += o.result == 1;
      sendFirst = std::min(sendFirst, o.ms);
    }
  }
  std::printf("%d calls: %d reads answered 0 (%llu to %llu ms), %d sends 1 (from %llu ms), "
              "%d too many\n", kCalls, readsZero, static_cast<unsigned long long>(readFirst),
              static_cast<unsigned long long>(readLast), sendsOne,
              static_cast<unsigned long long>(sendFirst), tooMany);
  CHECK_EQ(0, tooMany);
  CHECK_EQ(kCalls / 2, readsZero);
  CHECK_EQ(kCalls / 2, sendsOne);
  CHECK(readFirst >= 9900);    // each read waited its own 10 s for the lock
  CHECK(sendFirst >= 12900);   // and no send went out before the holder let go

  static DWORD watched, most;
  watched = helper, most = helperThreads + twin::kIdleConnectionsKept;
  CHECK(WaitFor([] { return ThreadsOf(watched) <= most; }, 5000));
  DWORD handlesAfter = 0;
  CHECK(GetProcessHandleCount(GetCurrentProcess(), &handlesAfter));
  std::printf("the helper has %lu threads (%lu before); this process %lu handles (%lu before)\n",
              ThreadsOf(helper), helperThreads, handlesAfter, handles);
  CHECK(handlesAfter <= handles + twin::kIdleConnectionsKept);
  Unload(library);
}

namespace {

struct CutRead {
  Library* library;
  HANDLE called;  // set once the call has been made (or is under way)
};

DWORD WINAPI ReadThenStay(void* parameter) {
  CutRead& cut = *static_cast<CutRead*>(parameter);
  Caller caller;
  const bool ok = cut.library->read(0x60, 0x11, caller.buffer, &caller.count) == 1 &&
                  caller.Payload() == (Bytes{0xDD, 0xEE, 0xFF});
  if (!ok) InterlockedIncrement(reinterpret_cast<volatile LONG*>(&failures));
  SetEvent(cut.called);
  Sleep(INFINITE);
  return 0;
}

DWORD WINAPI ReadCut(void* parameter) {
  CutRead& cut = *static_cast<CutRead*>(parameter);
  Caller caller;
  SetEvent(cut.called);
  cut.library->read(0x60, 0x10, caller.buffer, &caller.count);
  return 0;
}

// A thread that reads 0x11 if the system gave it the id `wanted`, and does nothing else.
struct Heir {
  Library* library;
  DWORD wanted;
  std::int32_t result;
  Caller caller;
};

DWORD WINAPI ReadIfHeir(void* parameter) {
  Heir& heir = *static_cast<Heir*>(parameter);
  if (GetCurrentThreadId() == heir.wanted)
    heir.result = heir.library->read(0x60, 0x11, heir.caller.buffer, &heir.caller.count);
  return 0;
}

// A thread ended by TerminateThread from outside, once `called` is set.
void TerminateAfterCall(LPTHREAD_START_ROUTINE body, CutRead* cut, DWORD afterMs, DWORD* id) {
  HANDLE thread = CreateThread(nullptr, 0, body, cut, 0, id);
  CHECK(thread != nullptr);
  if (!thread) return;
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(cut->called, 20000));
  Sleep(afterMs);
  CHECK(TerminateThread(thread, 1));
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
}

}  // namespace

// A thread ended by TerminateThread inside a call never gives its connection back, and the
// reply of the cut call may still be on its way there: no later call, not even of a thread
// that the system gives the same id, is lent it. Threads ended between calls hold nothing.
void TwinThreadsTerminated() {
  {
    // Each I2C_Send of this helper holds 300 ms: the read is cut in its first send, and
    // its reply (aa bb cc) reaches the pipe a second later.
    Library library = LoadFresh("reply.10=aabbcc;reply.11=ddeeff;send_hold_ms=300");
    if (!library.module) return;
    CutRead cut{&library, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    DWORD cutId = 0;
    TerminateAfterCall(ReadCut, &cut, 150, &cutId);
    Sleep(1500);
    Heir heir{&library, cutId, -1, {}};
    bool sameId = false;
    for (int i = 0; i < 1000 && !sameId; ++i) {
      DWORD id = 0;
      HANDLE thread = CreateThread(nullptr, 0, ReadIfHeir, &heir, 0, &id);
      if (!thread) break;
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
      sameId = id == cutId;
    }
    std::printf("a thread with the cut thread's id %s\n", sameId ? "came" : "did not come in 1000");
    if (sameId) {
      CHECK_EQ(1, heir.result);
      CHECK(heir.caller.Payload() == (Bytes{0xDD, 0xEE, 0xFF}));
    }
    Caller after;  // the helper's other connections are as they were
    CHECK_EQ(1, library.read(0x60, 0x11, after.buffer, &after.count));
    CHECK(after.Payload() == (Bytes{0xDD, 0xEE, 0xFF}));
    CloseHandle(cut.called);
    Unload(library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }

  // Threads ended after their calls hold nothing: every call succeeds.
  constexpr int kThreads = 128;
  Library library = LoadFresh("reply.11=ddeeff");
  if (!library.module) return;
  const DWORD helper = OnlyHelper();
  const DWORD helperThreads = ThreadsOf(helper);
  CutRead cut{&library, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  const int before = failures;
  for (int i = 0; i < kThreads; ++i) {
    DWORD id = 0;
    TerminateAfterCall(ReadThenStay, &cut, 0, &id);
  }
  std::printf("%d threads ended after a call each: %d calls failed; the helper has %lu threads "
              "(%lu before)\n", kThreads, failures - before, ThreadsOf(helper), helperThreads);
  CHECK_EQ(before, failures);
  // No more of the helper's threads than the idle connections kept.
  static DWORD watched, most;
  watched = helper, most = helperThreads + twin::kIdleConnectionsKept;
  CHECK(WaitFor([] { return ThreadsOf(watched) <= most; }, 5000));
  CloseHandle(cut.called);
  Unload(library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

namespace {

struct Waiting {
  Library* library;
  bool read;
  std::int32_t result = -1;
  Caller caller;
  DWORD error = 0;  // the last error after the call
};

DWORD WINAPI CallAndWait(void* parameter) {
  Waiting& w = *static_cast<Waiting*>(parameter);
  SetLastError(kSentinel);
  w.result = w.read ? w.library->read(0x60, 0x10, w.caller.buffer, &w.caller.count)
                    : w.library->send(0x60, 0x20, kData, 2);
  w.error = GetLastError();
  return 0;
}

}  // namespace

// The 32-bit DLL's waits are not I/O, so CancelSynchronousIo on a calling thread changes
// nothing there; nor does it through the twin, whose wait for the reply is: the call goes
// on to its own result, and the other threads' calls are untouched.
void TwinCancelledIo() {
  Library library = LoadFresh("reply.10=aabbcc;send_hold_ms=300");  // a send frame: 1.2 s
  if (!library.module) return;
  const LONG mark = LastSeq();
  Waiting send{&library, false, -1, {}, 0}, read{&library, true, -1, {}, 0};
  HANDLE threads[] = {CreateThread(nullptr, 0, CallAndWait, &send, 0, nullptr),
                      CreateThread(nullptr, 0, CallAndWait, &read, 0, nullptr)};
  CHECK(threads[0] && threads[1]);
  if (!threads[0] || !threads[1]) return;
  Sleep(400);
  int cancelled = 0;
  for (HANDLE thread : threads) cancelled += CancelSynchronousIo(thread) != 0;
  std::printf("CancelSynchronousIo cut %d of the 2 waits\n", cancelled);
  CHECK_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 20000));
  for (HANDLE thread : threads) CloseHandle(thread);
  CHECK_EQ(1, send.result);
  CHECK_EQ(1, read.result);
  CHECK(read.caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  // Each made once, whole, one after the other, by the one helper.
  const Lines bus = BusSince(mark);
  CHECK(bus == Joined(kSendFrame, kReadFrames) || bus == Joined(kReadFrames, kSendFrame));
  CHECK_EQ(1, OurHelpers().size());
  Unload(library);
}

namespace {

struct Looping {
  Library* library;
  volatile LONG stop;
  LONG calls, ones;
};

DWORD WINAPI CallInALoop(void* parameter) {
  Looping& loop = *static_cast<Looping*>(parameter);
  while (!loop.stop) {
    ++loop.calls;
    loop.ones += loop.library->loaded() == 1;
  }
  return 0;
}

}  // namespace

// 32-bit clients (the real DLL) and 64-bit ones (the twin) at once, under the one lock:
// no frame of one is cut by another's.
void TwinBothBitnesses() {
  ManyClients([](const std::string& arguments, int index) -> HANDLE {
    if (index % 2) return Spawn(arguments);
    const std::string thirtyTwo = "\"" + ProgramFolder() + "..\\e2e.exe\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::vector<char> line(thirtyTwo.begin(), thirtyTwo.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
      return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
  });
}

// A helper killed between calls: the next call's request never arrived, so it goes to a
// new helper, once. Killed during a call: the call answers 0, touches nothing, and is not
// sent again; the next call starts afresh.
void TwinHelperKilled() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  Caller first;
  CHECK_EQ(1, library.read(0x60, 0x10, first.buffer, &first.count));
  const DWORD before = OnlyHelper();
  KillProcess(before);
  for (bool read : {true, false}) {
    const LONG mark = LastSeq();
    Caller caller;
    CHECK_EQ(1, read ? library.read(0x60, 0x10, caller.buffer, &caller.count)
                     : library.send(0x60, 0x20, kData, 2));
    // A new helper is a new load of the 32-bit DLL: its I2C_Open comes first.
    CheckLines(Joined({"O"}, read ? kReadFrames : kSendFrame), BusSince(mark),
               "the call after the helper was killed");
    if (read) CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
    const DWORD after = OnlyHelper();
    CHECK(after != before && after != 0);
    KillProcess(after);
  }

  // Killed between calls, then called from many threads at once: one finds the helper dead
  // on its idle connection, the others in the round that opens theirs. Each call answers
  // 1, through one new helper: the failures seen on the dead one do not end the new one.
  for (int round = 0; round < 5; ++round) {
    CHECK_EQ(1, library.loaded());
    const DWORD dead = OnlyHelper();
    KillProcess(dead);
    CHECK(Ends(dead, 5000));
    const LONG mark = LastSeq();
    volatile LONG ones = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 16; ++i)
      callers.emplace_back([&] {
        Caller caller;
        if (library.read(0x60, 0x10, caller.buffer, &caller.count) == 1) InterlockedIncrement(&ones);
      });
    for (std::thread& caller : callers) caller.join();
    const Lines bus = BusSince(mark);
    const long opens = std::count(bus.begin(), bus.end(), std::string("O"));
    std::printf("round %d: %ld of 16 calls answered 1, %ld helpers loaded the DLL\n", round, ones,
                opens);
    CHECK_EQ(16, ones);
    CHECK_EQ(1, opens);
    CHECK_EQ(1, OurHelpers().size());
  }
  KillProcess(OnlyHelper());

  SetScript("reply.10=aabbcc;send_hold_ms=3000");  // the next helper's sends take 3 s
  CHECK_EQ(1, library.loaded());
  const DWORD holding = OnlyHelper();
  const LONG mark = LastSeq();
  std::int32_t result = -1;
  DWORD error = 0;
  std::uint64_t elapsed = 0;
  std::thread sender([&] {
    const std::uint64_t start = NowMs();
    SetLastError(kSentinel);
    result = library.send(0x60, 0x20, kData, 2);
    error = GetLastError();
    elapsed = NowMs() - start;
  });
  Sleep(500);
  SetScript("reply.10=aabbcc");
  KillProcess(holding);
  sender.join();
  std::printf("the send whose helper was killed answered %d after %llu ms, error 0x%lx\n", result,
              static_cast<unsigned long long>(elapsed), error);
  CHECK_EQ(0, result);
  CHECK_EQ(twin::kErrorHelperLost, error);
  CHECK(elapsed < 2500);
  Sleep(1000);
  CHECK_EQ(0, EntriesAfter(mark).size());  // the cut send was not made again
  CHECK(NoHelperOfOurs());                  // nor was a helper started for it
  Caller caller;
  const LONG next = LastSeq();
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CheckLines(Joined({"O"}, kReadFrames), BusSince(next), "the call after");
  Unload(library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

namespace {

// Whether a thread of process `busWatched` holds the simulated bus now: it is inside a
// transfer. (An owner's id alone is not enough: a helper killed in a transfer leaves its own.)
DWORD busWatched;
bool BusHeldByWatched() {
  const LONG owner = BusLog()->busOwner;
  HANDLE thread = owner ? OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, owner) : nullptr;
  if (!thread) return false;
  const bool ours = GetProcessIdOfThread(thread) == busWatched;
  CloseHandle(thread);
  return ours;
}

// A read on a thread of its own, waited for at most 15 s: 1 with aa bb cc, and the bus
// lines it made since `mark` are `bus`.
void CheckReadOnNewThread(Library* library, LONG mark, const Lines& bus, const char* what) {
  auto* waiting = new Waiting{library, true, -1, {}, 0};
  const Waiting& call = *waiting;
  HANDLE thread = CreateThread(nullptr, 0, CallAndWait, waiting, 0, nullptr);
  CHECK(thread != nullptr);
  if (!thread) return;
  const DWORD waited = WaitForSingleObject(thread, 15000);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) {
    std::printf("FAIL: %s did not answer within 15 s\n", what);
    ++failures;
    return;  // the call goes on with its Waiting, which stays
  }
  const std::unique_ptr<Waiting> done(waiting);
  if (call.result == 1)
    std::printf("%s: 1\n", what);
  else
    std::printf("%s: %d, error 0x%lx\n", what, call.result, call.error);
  CHECK_EQ(1, call.result);
  CHECK(call.caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  CheckLines(bus, BusSince(mark), what);
}

}  // namespace

// A thread inside a call when its helper dies, but stopped there: ended by TerminateThread,
// it never gives its connection back; held by SuspendThread, it sees the failure only once
// resumed. No connection is idle, so another thread's first call goes to a round of
// opening, finds the control connection broken, and has the helper started again at once:
// it answers 1. The stopped thread's failure, reported late against the dead helper, leaves
// the new one alone: the next call is served by it, with no third start.
void TwinHelperDeadAtFirstCall() {
  for (bool resumed : {false, true}) {
    std::printf("-- the thread in the call %s\n", resumed ? "suspended, then resumed" : "terminated");
    // The load's first call leaves one idle connection; the send below is lent it and
    // holds the bus for 20 s in its first transfer.
    Library library = LoadFresh("reply.10=aabbcc;send_hold_ms=20000");
    if (!library.module) return;
    const DWORD dead = OnlyHelper();
    Waiting stopped{&library, false, -1, {}, 0};
    HANDLE thread = CreateThread(nullptr, 0, CallAndWait, &stopped, 0, nullptr);
    CHECK(thread != nullptr);
    if (!thread) return;
    busWatched = dead;
    if (!WaitFor(BusHeldByWatched, 5000)) {  // the request has reached the helper
      std::printf("FAIL: the send did not reach the helper's transfer within 5 s\n");
      ++failures;
      KillProcess(dead);  // the call ends, whatever it was doing
      CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
      CloseHandle(thread);
      Unload(library);
      return;
    }
    if (resumed) {
      CHECK_EQ(0, SuspendThread(thread));
      CONTEXT context{};
      context.ContextFlags = CONTEXT_CONTROL;
      CHECK(GetThreadContext(thread, &context));  // it is stopped once this returns
    } else {
      CHECK(TerminateThread(thread, 1));
      CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    }
    SetScript("reply.10=aabbcc");  // the next helpers' sends do not hold
    KillProcess(dead);
    CHECK(Ends(dead, 5000));

    CheckReadOnNewThread(&library, LastSeq(), Joined({"O"}, kReadFrames),
                         "the first call after the helper died");
    const DWORD started = OnlyHelper();
    CHECK(started != dead && started != 0);

    if (resumed) {
      CHECK(ResumeThread(thread) == 1);
      CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
      std::printf("the resumed call answered %d, error 0x%lx\n", stopped.result, stopped.error);
      CHECK_EQ(0, stopped.result);
      CHECK_EQ(twin::kErrorHelperLost, stopped.error);
    }
    CheckReadOnNewThread(&library, LastSeq(), kReadFrames, "the next call");
    CHECK_EQ(started, OnlyHelper());
    CloseHandle(thread);
    Unload(library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
}

// A client killed in the middle of a long call takes its helper with it, and the lock
// that the helper held is free again.
void TwinClientKilled() {
  SetScript("reply.10=aabbcc");
  ResetBusLog();
  HANDLE client = StartOwnerInHandshake();  // our read-once role, through the twin
  const DWORD clientPid = GetProcessId(client);
  const std::vector<DWORD> helpers = HelpersOf(clientPid);
  CHECK_EQ(1, helpers.size());
  CHECK(!LockFree());
  Kill(client);
  CHECK(Ends(helpers.empty() ? 0 : helpers[0], 5000));
  CHECK(WaitFor(LockFree, 5000));
  CHECK(SetDriverReady());
}

// Loaded and freed 100 times: every helper ends with its twin, and no handle stays.
void TwinReloads() {
  constexpr int kCycles = 100;
  Library library = LoadFresh("reply.10=aabbcc");
  Unload(library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
  const DWORD handles = HandleCount();
  int notLoaded = 0;
  for (int i = 0; i < kCycles; ++i) {
    library = zelh8w::Load("ZELH8w.dll");
    notLoaded += !library.Complete() || library.loaded() != 1;
    zelh8w::Unload(&library);
  }
  CHECK_EQ(0, notLoaded);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
  CHECK_EQ(handles, HandleCount());
}

// Each file missing in turn: the first call answers 0 at once with the reason; calls
// within the retry delay do not start again, even once the file is back; after it, the
// next call starts the helper. (How the delay grows is a table of the host build's.)
void TwinMissingFiles() {
  struct Case {
    const char* file;
    DWORD error;
  };
  const Case cases[] = {
      {"ZELH8w32\\ZELH8w32host.exe", twin::kErrorHelperNotStarted},
      {"ZELH8w32\\ZELH8w.dll", twin::kErrorLibraryNotLoaded},
      {"ZELH8w32\\i2cW.dll", twin::kErrorLibraryNotLoaded},
  };
  SetScript("reply.10=aabbcc");
  for (const Case& c : cases) {
    std::printf("-- without %s\n", c.file);
    std::vector<std::string> files;
    for (const std::string& file : kTwinFiles)
      if (file != c.file) files.push_back(file);
    ForeignFolder folder(files);
    CHECK(folder.Ok());
    Library library = LoadFrom(folder.Path());
    if (!library.Complete()) continue;
    auto expectRefused = [&](const char* when) {
      Caller caller;
      SetLastError(kSentinel);
      const std::uint64_t start = NowMs();
      const std::int32_t loaded = library.loaded();
      const DWORD error = GetLastError();
      const std::int32_t read = library.read(0x60, 0x10, caller.buffer, &caller.count);
      std::printf("%s: loaded %d, error 0x%lx, read %d, %llu ms\n", when, loaded, error, read,
                  static_cast<unsigned long long>(NowMs() - start));
      CHECK_EQ(0, loaded);
      CHECK_EQ(c.error, error);
      CHECK_EQ(0, read);
      CHECK(caller.Untouched());
      CHECK(NowMs() - start < 900);
    };
    expectRefused("first call");
    CHECK(folder.Copy(c.file));
    expectRefused("the file is back, within the delay");
    Sleep(1100);
    CHECK_EQ(1, library.loaded());
    zelh8w::Unload(&library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
}

// A helper of another version: every call answers 0 with the twin's code for it, and the
// helper does not stay.
void TwinOtherVersion() {
  ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w.dll", "ZELH8w32\\i2cW.dll"});
  CHECK(folder.Ok());
  CHECK(CopyFileW((ProgramFolderW() + L"ZELH8w32\\next\\ZELH8w32host_next.exe").c_str(),
                  Wide(folder.Path() + "ZELH8w32\\ZELH8w32host.exe").c_str(), FALSE));
  SetScript("reply.10=aabbcc");
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  for (int i = 0; i < 2; ++i) {
    Caller caller;
    SetLastError(kSentinel);
    CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, &caller.count));
    CHECK_EQ(twin::kErrorVersionMismatch, GetLastError());
    CHECK(caller.Untouched());
    SetLastError(kSentinel);
    CHECK_EQ(0, library.loaded());
    CHECK_EQ(twin::kErrorVersionMismatch, GetLastError());
    if (i == 0) Sleep(1100);  // the second round is a new start, past the retry delay
  }
  CHECK(WaitFor(NoHelperOfOurs, 5000));
  zelh8w::Unload(&library);
}

// The twin and its helper in a folder named with a space and with letters outside the
// ANSI code page: found and run by their wide paths.
void TwinForeignFolder() {
  ForeignFolder folder(kTwinFiles);
  CHECK(folder.Ok());
  SetScript("reply.10=aabbcc");
  CHECK(SetDriverReady());
  ResetBusLog();
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  CHECK_EQ(1, library.loaded());
  const LONG mark = LastSeq();
  Caller caller;
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CheckLines(kReadFrames, BusSince(mark), "read from the folder");
  CHECK_EQ(1, library.send(0x60, 0x20, kData, 2));
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

// Where the helper looks for what the 32-bit DLL imports: its own ZELH8w32 folder, then the
// system folders and PATH, never the client's working folder, which may hold anything.
void TwinDllSearch() {
  ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w32host.exe", "ZELH8w32\\ZELH8w.dll"});
  CHECK(folder.Ok());
  SetScript("reply.10=aabbcc");
  wchar_t before[MAX_PATH];
  CHECK(GetCurrentDirectoryW(MAX_PATH, before) > 0);
  const std::string withI2c = ProgramFolder() + "ZELH8w32\\";  // this build's own, with i2cW.dll
  struct Case {
    const char* what;
    std::string workingFolder;
    std::int32_t loaded;
    DWORD error;  // when it answers 0
  };
  const Case cases[] = {
      {"ZELH8w32 without i2cW.dll, started where one is", withI2c, 0, twin::kErrorLibraryNotLoaded},
      {"i2cW.dll in ZELH8w32, started where another is", withI2c, 1, 0},
      {"i2cW.dll in ZELH8w32, started in the twin's folder", folder.Path(), 1, 0},
      {"i2cW.dll in ZELH8w32, started in the temporary folder", TempFolder(), 1, 0},
  };
  for (const Case& c : cases) {
    if (c.loaded) CHECK(folder.Copy("ZELH8w32\\i2cW.dll"));
    CHECK(SetCurrentDirectoryW(Wide(c.workingFolder).c_str()));
    Library library = LoadFrom(folder.Path());
    if (!library.Complete()) continue;
    SetLastError(kSentinel);
    const std::int32_t loaded = library.loaded();
    const DWORD error = GetLastError();
    std::printf("%s: loaded %d, error 0x%lx\n", c.what, loaded, error);
    CHECK_EQ(c.loaded, loaded);
    CHECK_EQ(c.loaded ? kSentinel : c.error, error);  // H8DLL_loaded sets none of its own
    zelh8w::Unload(&library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
  CHECK(SetCurrentDirectoryW(before));
}

// An i2cW.dll with large locals (1.5 MiB of stack in each send) works through the twin as
// in a 32-bit client's own thread: the helper's threads have the program's default stack
// (2 MiB), not a small reservation (which Wine raises to 1 MiB: still too small here).
void TwinHelperStack() {
  Library library = LoadFresh("reply.10=aabbcc;send_stack_kib=1536");
  if (!library.module) return;
  SetLastError(kSentinel);
  const std::int32_t sent = library.send(0x60, 0x20, kData, 2);
  std::printf("a send with 1.5 MiB of stack in i2cW.dll: %d, error 0x%lx\n", sent, GetLastError());
  CHECK_EQ(1, sent);
  Caller caller;
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  zelh8w::Unload(&library);
}

// The server ends of the twin's pipe that this process holds, found by probing handle
// values (as HandleCount does) and told apart by the pipe's name: a way into the twin that
// only a test inside its client has.
std::vector<HANDLE> TwinPipeEnds() {
  std::vector<HANDLE> ends;
  for (std::uintptr_t value = 4, empty = 0; empty < 1024; value += 4) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) {
      ++empty;
      continue;
    }
    empty = 0;
    alignas(8) std::uint8_t name[sizeof(FILE_NAME_INFO) + 512] = {};
    if (GetFileType(handle) == FILE_TYPE_PIPE && GetNamedPipeInfo(handle, &flags, nullptr, nullptr, nullptr) &&
        (flags & PIPE_SERVER_END) &&
        GetFileInformationByHandleEx(handle, FileNameInfo, name, sizeof name - 2)) {
      const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(name);
      const std::wstring path(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (path.find(L"ZELH8w64-") != std::wstring::npos) ends.push_back(handle);
    }
  }
  return ends;
}

// The mandatory label of the twin's pipe: this process's own integrity level, with no
// write up, so that a process of the same user at a lower level can neither open the
// pipe for writing nor make an instance of it.
void TwinPipeLabel() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());
  alignas(8) std::uint8_t level[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  HANDLE token = nullptr;
  DWORD size = 0;
  CHECK(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenIntegrityLevel, level, sizeof level, &size));
  if (token) CloseHandle(token);
  PSID ours = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(level)->Label.Sid;
  const std::vector<HANDLE> ends = TwinPipeEnds();
  std::printf("%zu server ends of the twin's pipe\n", ends.size());
  CHECK(ends.size() >= 2);  // the control connection and this thread's
  for (HANDLE end : ends) {
    PACL label = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(end, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, &label, &descriptor);
    CHECK_EQ(ERROR_SUCCESS, error);
    int labels = 0;
    for (DWORD i = 0; error == ERROR_SUCCESS && label && i < label->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(label, i, &ace)) continue;
      const auto* mandatory = static_cast<const SYSTEM_MANDATORY_LABEL_ACE*>(ace);
      if (mandatory->Header.AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
      ++labels;
      std::printf("label: mask 0x%lx, %s level\n", mandatory->Mask,
                  EqualSid(const_cast<DWORD*>(&mandatory->SidStart), ours) ? "our" : "another");
      CHECK_EQ(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, mandatory->Mask);
      CHECK(EqualSid(const_cast<DWORD*>(&mandatory->SidStart), ours));
    }
    CHECK_EQ(1, labels);
    if (descriptor) LocalFree(descriptor);
  }
  zelh8w::Unload(&library);
}

// The helper's door, from a stranger: every bad message gets its error reply, on the
// control connection and on a call's, and the helper goes on serving; the end of its
// control connection ends it.
void TwinBadRequests() {
  using faketwin::Ask;
  using faketwin::Message;
  SetScript("reply.10=aabbcc");
  CHECK(SetDriverReady());
  ResetBusLog();
  faketwin::FakeTwin fake;
  if (!fake.Start(ProgramFolderW() + L"ZELH8w32\\ZELH8w32host.exe")) {
    std::printf("FAIL: cannot start the helper against our own pipe: error %lu\n", GetLastError());
    ++failures;
    return;
  }
  struct Case {
    const char* what;
    Bytes message;
    std::int32_t status;
  };
  Bytes wrongMagic = Message(twin::kHello, 0, 0, {});
  wrongMagic[0] ^= 0xFF;
  const Case onControl[] = {
      {"a byte", {0x01}, twin::kBadSize},
      {"another magic", wrongMagic, twin::kBadMagic},
      {"another version's hello", Message(twin::kHello, 0, 0, {}, twin::kVersion + 1), twin::kBadVersion},
      {"a call on the control connection", Message(twin::kRead, 0x60, 0x10, {}), twin::kBadKind},
      {"longer than any request", Bytes(1000, 0x41), twin::kBadSize},
      {"a hello with data", Message(twin::kHello, 0, 0, {1, 2}), twin::kBadField},
  };
  for (const Case& c : onControl) {
    twin::Reply reply;
    DWORD size = 0;
    CHECK(Ask(fake.control, c.message, &reply, &size));
    std::printf("control, %s: status %d\n", c.what, reply.status);
    CHECK_EQ(twin::kReplyFixed, size);
    CHECK_EQ(c.status, reply.status);
    CHECK_EQ(twin::kVersion, reply.header.version);
  }
  twin::Reply reply;
  DWORD size = 0;
  CHECK(Ask(fake.control, Message(twin::kHello, 0, 0, {}), &reply, &size));
  CHECK_EQ(twin::kOk, reply.status);
  CHECK_EQ(GetProcessId(fake.helper), reply.result);

  HANDLE call = fake.Instance();
  CHECK(Ask(fake.control, Message(twin::kConnect, 0, 0, {}), &reply, &size));
  CHECK_EQ(twin::kOk, reply.status);
  CHECK(ConnectNamedPipe(call, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
  const Case onCall[] = {
      {"a hello on a call's connection", Message(twin::kHello, 0, 0, {}), twin::kBadKind},
      {"a count past 253", Message(twin::kSend, 0x60, 0x20, Bytes(254, 1)), twin::kBadField},
      {"a read with data", Message(twin::kRead, 0x60, 0x10, {1}), twin::kBadField},
      {"a send one byte short", [] { Bytes b = Message(twin::kSend, 0x60, 0x20, {1, 2}); b.pop_back(); return b; }(),
       twin::kBadSize},
      {"longer than any request", Bytes(5000, 0x42), twin::kBadSize},
  };
  const LONG mark = LastSeq();
  for (const Case& c : onCall) {
    CHECK(Ask(call, c.message, &reply, &size));
    std::printf("call, %s: status %d\n", c.what, reply.status);
    CHECK_EQ(twin::kReplyFixed, size);
    CHECK_EQ(c.status, reply.status);
    CHECK_EQ(0, reply.result);
  }
  CHECK_EQ(0, EntriesAfter(mark).size());  // none of them reached the bus
  CHECK(Ask(call, Message(twin::kPing, 0, 126, Bytes(253, 3)), &reply, &size));
  CHECK_EQ(twin::kReplyFixed + 126, size);
  CHECK(Ask(call, Message(twin::kRead, 0x60, 0x10, {}), &reply, &size));
  CHECK_EQ(1, reply.result);
  CHECK_EQ(3, reply.count);
  CheckLines(kReadFrames, BusSince(mark), "a good read after the bad ones");

  CHECK_EQ(0, fake.Stop());  // the end of the control connection ends the helper
  CHECK_EQ(FALSE, Ask(call, Message(twin::kLoaded, 0, 0, {}), &reply, &size));
  CloseHandle(call);
}

int PipeStranger(const std::string& name) {
  HANDLE pipe = CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 2;
  HANDLE ready = NamedEvent(kStrangerReady);
  SetEvent(ready);
  CloseHandle(ready);
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 2;
  for (const std::uint64_t start = NowMs(); NowMs() - start < 5000; Sleep(20)) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return 0;
    if (waiting) return 1;
  }
  return 1;
}

// Instances of the helper's pipe that another process made: the helper ends at once when
// its control connection is one, refuses a call's connection to one, and goes on serving
// its twin's own.
void TwinStrangerInstance() {
  using faketwin::Ask;
  using faketwin::Message;
  const std::wstring helper = ProgramFolderW() + L"ZELH8w32\\ZELH8w32host.exe";
  {
    faketwin::FakeTwin fake;  // its pipe, but the helper is told another process serves it
    CHECK(fake.Start(helper, GetCurrentProcessId() + 4));
    const DWORD code = fake.Exit(5000);
    std::printf("control connection from another server: helper exit code %lu\n", code);
    CHECK_EQ(3, code);
    if (code == 0xDEAD) TerminateProcess(fake.helper, 1);
    fake.Stop();
  }
  faketwin::FakeTwin fake;
  if (!fake.Start(helper)) {
    std::printf("FAIL: cannot start the helper against our own pipe: error %lu\n", GetLastError());
    ++failures;
    return;
  }
  twin::Reply reply;
  DWORD size = 0;
  CHECK(Ask(fake.control, Message(twin::kHello, 0, 0, {}), &reply, &size));
  CHECK_EQ(twin::kOk, reply.status);
  HANDLE stranger = SpawnReady("pipe-stranger " + Utf8(fake.name), kStrangerReady);
  CHECK(Ask(fake.control, Message(twin::kConnect, 0, 0, {}), &reply, &size));
  std::printf("connect with only a stranger's instance: status %d, error %d\n", reply.status,
              reply.result);
  CHECK_EQ(twin::kConnectFailed, reply.status);
  CHECK_EQ(ERROR_ACCESS_DENIED, reply.result);
  const DWORD strangerCode = WaitExit(stranger, 10000);
  std::printf("the stranger: exit code %lu\n", strangerCode);
  CHECK_EQ(0, strangerCode);  // closed by the helper, nothing sent

  HANDLE call = fake.Instance();
  CHECK(Ask(fake.control, Message(twin::kConnect, 0, 0, {}), &reply, &size));
  CHECK_EQ(twin::kOk, reply.status);
  CHECK(ConnectNamedPipe(call, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
  CHECK(Ask(call, Message(twin::kPing, 0, 3, {}), &reply, &size));
  CHECK_EQ(twin::kReplyFixed + 3, size);
  CHECK_EQ(0, fake.Stop());
  CloseHandle(call);
}

// The diagnostic twin (bin/x64/diagnostic, its helper beside the 32-bit diagnostic DLL),
// read through `h8trace --listen`: each failure of its own gives its line, and a call
// that works gives none.
void TwinDiagnostic() {
  const std::string twin = "diagnostic\\ZELH8w.dll";
  const std::string helper = "diagnostic\\ZELH8w32\\ZELH8w32host.exe";
  const std::string dll32 = "diagnostic\\ZELH8w32\\ZELH8w.dll";
  const std::string i2c = "diagnostic\\ZELH8w32\\i2cW.dll";
  SetScript("reply.10=aabbcc;send_hold_ms=3000");
  CHECK(SetDriverReady());
  Background listener("\"" + ProgramFolder() + "..\\h8trace.exe\" --listen --seconds 10");
  CHECK(WaitFor(ListenerReady, 20000));
  const std::uint64_t start = NowMs();
  auto refused = [](const std::string& folder) {
    Library library = LoadFrom(folder + "diagnostic\\");
    if (!library.Complete()) return;
    CHECK_EQ(0, library.loaded());
    CHECK_EQ(0, library.loaded());  // within the retry delay
    zelh8w::Unload(&library);
  };
  {
    ForeignFolder folder({twin, dll32, i2c});
    refused(folder.Path());
  }
  {
    ForeignFolder folder({twin, helper, i2c});
    refused(folder.Path());
  }
  {
    ForeignFolder folder({twin, helper, dll32});  // the 32-bit DLL's import is the one missing
    refused(folder.Path());
  }
  {
    ForeignFolder folder({twin, dll32, i2c});
    CHECK(CopyFileW((ProgramFolderW() + L"ZELH8w32\\next\\ZELH8w32host_next.exe").c_str(),
                    Wide(folder.Path() + helper).c_str(), FALSE));
    refused(folder.Path());
  }
  {
    ForeignFolder folder({twin, helper, dll32, i2c});
    Library library = LoadFrom(folder.Path() + "diagnostic\\");
    if (library.Complete()) {
      CHECK_EQ(1, library.loaded());  // no fault, no line
      KillProcess(OnlyHelper());
      CHECK_EQ(1, library.loaded());  // the request went to a new helper
      const DWORD holding = OnlyHelper();
      std::int32_t result = -1;
      std::thread sender([&] { result = library.send(0x60, 0x20, kData, 2); });
      Sleep(500);
      KillProcess(holding);
      sender.join();
      CHECK_EQ(0, result);
      zelh8w::Unload(&library);
    }
  }
  std::printf("the faults took %llu ms\n", static_cast<unsigned long long>(NowMs() - start));
  listener.thread.join();
  CHECK_EQ(0, listener.exitCode);

  Lines ours;
  const Lines lines = SplitLines(listener.output);
  const auto texts = TextsByProcess(lines);
  const auto own = texts.find(std::to_string(GetCurrentProcessId()));
  for (const std::string& text : own == texts.end() ? Lines{} : own->second)
    if (text.rfind("ZELH8w-diagnostic: ", 0) == 0) ours.push_back(text.substr(19));
  const Lines starts = {
      "TwinStart: no helper at ",
      "TwinStart: the last start failed (0x2a380001); no new one for ",
      "TwinStart: the helper could not load the 32-bit ZELH8w.dll: ZELH8w32\\ZELH8w.dll is "
      "missing (error 126)",
      "TwinStart: the last start failed (0x2a380002); no new one for ",
      "TwinStart: the helper could not load i2cW.dll (the 32-bit DLL's import): not in "
      "ZELH8w32, system folders or PATH (error 126)",
      "TwinStart: the last start failed (0x2a380002); no new one for ",
      "TwinStart: the helper speaks version 3, this twin 2",
      "TwinStart: the last start failed (0x2a380003); no new one for ",
      "TwinCall: the pipe broke before the request (error ",
      "TwinCall: the pipe broke during the call (error ",
  };
  bool same = ours.size() == starts.size();
  for (std::size_t i = 0; same && i < starts.size(); ++i)
    same = ours[i].rfind(starts[i], 0) == 0;
  CHECK(same);
  if (!same) PrintLines("the listener said", lines);
  CHECK(!ours.empty() && ours[0].find("diagnostic\\ZELH8w32\\ZELH8w32host.exe (error 2)") !=
                             std::string::npos);
}

// A stranger (another process of the same user) at the other end of the twin's pipe: on a
// call's connection, or on the control connection with the helper's hello in its mouth.
// The twin asks each end who it is and refuses: 0 with its code for the wrong peer, and a
// diagnostic line that names the stranger.
void TwinStranger() {
  const std::string helper = "diagnostic\\ZELH8w32\\ZELH8w32host.exe";
  SetScript("reply.10=aabbcc");
  Background listener("\"" + ProgramFolder() + "..\\h8trace.exe\" --listen --seconds 8");
  CHECK(WaitFor(ListenerReady, 20000));
  for (bool control : {false, true}) {
    ForeignFolder folder({"diagnostic\\ZELH8w.dll", "diagnostic\\ZELH8w32\\ZELH8w.dll"});
    CHECK(folder.Ok());
    CHECK(CopyFileW((ProgramFolderW() + L"stranger_helper.exe").c_str(),
                    Wide(folder.Path() + helper).c_str(), FALSE));
    if (control) {
      HANDLE marker = CreateFileW(
          Wide(folder.Path() + "diagnostic\\ZELH8w32\\control-by-stranger").c_str(),
          GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      CHECK(marker != INVALID_HANDLE_VALUE);
      CloseHandle(marker);
    }
    Library library = LoadFrom(folder.Path() + "diagnostic\\");
    if (!library.Complete()) continue;
    SetLastError(kSentinel);
    CHECK_EQ(0, library.loaded());
    const DWORD error = GetLastError();
    std::printf("a stranger on the %s connection: error 0x%lx\n", control ? "control" : "call",
                error);
    CHECK_EQ(twin::kErrorWrongPeer, error);
    zelh8w::Unload(&library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
  listener.thread.join();
  CHECK_EQ(0, listener.exitCode);
  const auto texts = TextsByProcess(SplitLines(listener.output));
  const auto own = texts.find(std::to_string(GetCurrentProcessId()));
  bool onCall = false, onControl = false;
  for (const std::string& text : own == texts.end() ? Lines{} : own->second) {
    onCall |= text.rfind("ZELH8w-diagnostic: TwinConnect: the pipe's other end is process ", 0) == 0;
    onControl |= text.rfind("ZELH8w-diagnostic: TwinStart: the control pipe's other end is not "
                            "the helper ", 0) == 0;
  }
  CHECK(onCall);
  CHECK(onControl);
  if (!onCall || !onControl) PrintLines("the listener said", SplitLines(listener.output));
}

// A helper that hangs before its hello (here in the 32-bit DLL's load, whose I2C_Open
// holds for a minute) is given up after the start's limit, about 10 s: 0 with the twin's
// code for a helper not started. It does not stay: the job it was put in ends it, and so
// it does when its client ends while it hangs.
void TwinHelperHangs() {
  SetScript("reply.10=aabbcc;open_hold_ms=60000");
  {
    Library bare = zelh8w::Load("ZELH8w.dll");  // no first call made for us
    CHECK(bare.Complete());
    if (!bare.Complete()) return;
    const std::uint64_t start = NowMs();
    SetLastError(kSentinel);
    CHECK_EQ(0, bare.loaded());
    const DWORD error = GetLastError();
    const std::uint64_t ms = NowMs() - start;
    std::printf("the hanging helper's start answered after %llu ms, error 0x%lx\n",
                static_cast<unsigned long long>(ms), error);
    CHECK_EQ(twin::kErrorHelperNotStarted, error);
    CHECK(ms >= 9500 && ms < 30000);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
    zelh8w::Unload(&bare);
  }
  HANDLE client = Spawn("read-once");  // through the twin, whose helper hangs as well
  CHECK(client != nullptr);
  if (!client) return;
  static DWORD parent;
  parent = GetProcessId(client);
  CHECK(WaitFor([] { return !HelpersOf(parent).empty(); }, 5000));
  const std::vector<DWORD> helpers = HelpersOf(parent);
  Kill(client);
  CHECK(Ends(helpers.empty() ? 0 : helpers[0], 5000));
  SetScript("reply.10=aabbcc");
}

}  // namespace e2e

namespace e2e {

namespace {

// A call made on a thread of its own, waited for with a limit of its own.
struct Timed {
  std::function<void()> call;
};

DWORD WINAPI RunTimed(void* parameter) {
  static_cast<Timed*>(parameter)->call();
  return 0;
}

// Runs `call` on a thread of its own and waits for it at most `limitMs`. False, with a
// failed check naming `what`, when it has not ended by then: it goes on, so everything it
// uses must be its own (captured by value, or shared).
bool EndsWithin(DWORD limitMs, const char* what, std::function<void()> call) {
  auto* timed = new Timed{std::move(call)};
  HANDLE thread = CreateThread(nullptr, 0, RunTimed, timed, 0, nullptr);
  CHECK(thread != nullptr);
  if (!thread) return false;
  const bool ended = WaitForSingleObject(thread, limitMs) == WAIT_OBJECT_0;
  CloseHandle(thread);
  if (!ended) {
    std::printf("FAIL: %s did not end within %lu ms\n", what, limitMs);
    ++failures;
    return false;  // the call goes on with its Timed, which stays
  }
  delete timed;
  return true;
}

struct Answer {
  std::int32_t result = -1;
  DWORD error = 0;
  Bytes payload;
};

// A read of 0x10 on a thread of its own, with a sentinel in the last error before it,
// waited for at most `limitMs`: its result, last error and payload; null when it did not
// end in time.
std::shared_ptr<Answer> ReadWithin(const Library& library, DWORD limitMs, const char* what) {
  auto answer = std::make_shared<Answer>();
  const bool ended = EndsWithin(limitMs, what, [library, answer] {
    Caller caller;
    SetLastError(kSentinel);
    answer->result = library.read(0x60, 0x10, caller.buffer, &caller.count);
    answer->error = GetLastError();
    answer->payload = caller.Payload();
  });
  if (!ended) return nullptr;
  std::printf("%s: %d, last error 0x%lx\n", what, answer->result, answer->error);
  return answer;
}

// The twin alone in `folder`, with the scripted helper (scripted_helper.cpp) in its helper's
// place and the marker file `marker` beside it (none when null).
bool PlaceScriptedHelper(const ForeignFolder& folder, const wchar_t* marker) {
  const std::wstring helperFolder = Wide(folder.Path() + "ZELH8w32\\");
  CreateDirectoryW(helperFolder.c_str(), nullptr);
  bool ok = folder.Ok() && CopyFileW((ProgramFolderW() + L"scripted_helper.exe").c_str(),
                                     (helperFolder + L"ZELH8w32host.exe").c_str(), FALSE);
  if (marker) {
    HANDLE file = CreateFileW((helperFolder + marker).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ok = ok && file != INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  CHECK(ok);
  return ok;
}

}  // namespace

// The last error after each call is what a direct client of the 32-bit DLL sees after the
// same call in the same state of the bus and the lock (e2e_wow64.exe, 32-bit): the
// caller's own where the DLL calls nothing, what the DLL's last system call left where it
// makes some; never the twin's code that the thread held from an earlier call.
void TwinLastError() {
  const std::string direct = "\"" + ProgramFolder() + "..\\e2e_wow64.exe\" last-errors";
  SetScript(laststeps::kScript);
  CHECK(SetDriverReady());
  std::string expected, expectedHeld;
  CHECK_EQ(0, Run(direct, &expected));
  HANDLE holder = SpawnReady("hold-lock 11000", kHolderReady);
  CHECK_EQ(0, Run(direct + " held", &expectedHeld));
  CHECK_EQ(0, WaitExit(holder, 20000));

  // A fresh twin, so that its helper's sends count from its own load, as the direct one's.
  Library library = zelh8w::Load("ZELH8w.dll");
  CHECK(library.Complete());
  if (!library.Complete()) return;
  const std::string seen = laststeps::Run(library, false);
  holder = SpawnReady("hold-lock 11000", kHolderReady);
  const std::string seenHeld = laststeps::Run(library, true);
  CHECK_EQ(0, WaitExit(holder, 20000));
  PrintLines("the 32-bit DLL's own client saw", SplitLines(expected + expectedHeld));
  PrintLines("the twin's client saw", SplitLines(seen + seenHeld));
  CHECK(SplitLines(seen) == SplitLines(expected));
  CHECK(SplitLines(seenHeld) == SplitLines(expectedHeld));
  // The comparison tells apart only where the DLL kept the sentinel in some calls and
  // changed it in others: the read that gave up on the held lock is one of the latter.
  const Lines all = SplitLines(expected + expectedHeld);
  const auto kept = std::count_if(all.begin(), all.end(), [](const std::string& line) {
    return line.find(" 0x2a380005") != std::string::npos;
  });
  CHECK_EQ(8, all.size());
  CHECK(kept > 0 && kept < 8);
  CHECK(expectedHeld.find(" 0x2a380005") == std::string::npos);
  zelh8w::Unload(&library);
}

namespace {

// The one helper of ours that runs now is the one just started, hanging in its start: its
// I2C_Open holds (open_hold_ms). Waited for at most 5 s.
bool HelperHangsInStart() {
  if (WaitFor([] { return OurHelpers().size() == 1; }, 5000)) {
    Sleep(300);  // it is in the 32-bit DLL's load now, before its hello
    return true;
  }
  std::printf("FAIL: no helper started within 5 s\n");
  ++failures;
  return false;
}

// A call on a thread of its own that is ended by TerminateThread once the helper it
// started hangs in its start: the call then holds the round's lock and the helper's lock.
bool EndCallInStart(const Library& library) {
  HANDLE thread = CreateThread(nullptr, 0, [](void* parameter) -> DWORD {
    static_cast<Library*>(parameter)->loaded();
    return 0;
  }, const_cast<Library*>(&library), 0, nullptr);
  CHECK(thread != nullptr);
  if (!thread) return false;
  const bool hangs = HelperHangsInStart();
  CHECK(TerminateThread(thread, 1));
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
  CloseHandle(thread);
  return hangs;
}

// After the ended call: the next calls answer 1 with their own reply, through one new
// helper, and the hanging one is gone.
void CheckLivesOn(const Library& library, const char* what) {
  const std::shared_ptr<Answer> next = ReadWithin(library, 15000, what);
  if (!next) return;
  CHECK_EQ(1, next->result);
  CHECK(next->payload == (Bytes{0xAA, 0xBB, 0xCC}));
  CHECK(WaitFor([] { return OurHelpers().size() == 1; }, 5000));
}

}  // namespace

// A thread ended by TerminateThread inside a start of the helper holds the round's lock
// and the helper's lock: both are kernel mutexes, given back abandoned. The next waiter
// frees what the ended round had reserved, ends the half-started helper and starts afresh:
// later calls answer 1, on the first call of a process, after a helper's death, and in a
// burst whose round was ended while the others waited for it.
void TwinThreadEndedInStart() {
  const std::string hanging = "reply.10=aabbcc;open_hold_ms=60000";
  {
    std::printf("-- the first call of the process\n");
    SetScript(hanging);
    CHECK(SetDriverReady());
    Library library = zelh8w::Load("ZELH8w.dll");
    CHECK(library.Complete());
    if (!library.Complete() || !EndCallInStart(library)) return;
    SetScript("reply.10=aabbcc");
    CheckLivesOn(library, "the next call after the first was ended");
    zelh8w::Unload(&library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
  {
    std::printf("-- the first call after the helper died\n");
    Library library = LoadFresh("reply.10=aabbcc");
    if (!library.module) return;
    SetScript(hanging);
    KillProcess(OnlyHelper());
    CHECK(WaitFor(NoHelperOfOurs, 5000));
    if (!EndCallInStart(library)) return;
    SetScript("reply.10=aabbcc");
    CheckLivesOn(library, "the next call after the restart was ended");
    Unload(library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
  {
    std::printf("-- a burst, whose round was ended while 16 calls waited for it\n");
    SetScript(hanging);
    CHECK(SetDriverReady());
    Library library = zelh8w::Load("ZELH8w.dll");
    CHECK(library.Complete());
    if (!library.Complete()) return;
    HANDLE first = CreateThread(nullptr, 0, [](void* parameter) -> DWORD {
      static_cast<Library*>(parameter)->loaded();
      return 0;
    }, &library, 0, nullptr);
    CHECK(first != nullptr);
    if (!first || !HelperHangsInStart()) return;
    std::vector<std::shared_ptr<Answer>> answers(16);
    std::vector<std::thread> waiting;
    for (auto& answer : answers) {
      answer = std::make_shared<Answer>();
      waiting.emplace_back([library, answer] {
        Caller caller;
        answer->result = library.read(0x60, 0x10, caller.buffer, &caller.count);
        answer->payload = caller.Payload();
      });
    }
    Sleep(300);  // all of them wait for the round
    SetScript("reply.10=aabbcc");
    CHECK(TerminateThread(first, 1));
    CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 5000));
    CloseHandle(first);
    const bool ended = EndsWithin(15000, "the burst's calls", [&waiting] {
      for (std::thread& thread : waiting) thread.join();
    });
    if (!ended) return;
    int ones = 0;
    for (const auto& answer : answers)
      ones += answer->result == 1 && answer->payload == (Bytes{0xAA, 0xBB, 0xCC});
    std::printf("%d of 16 waiting calls answered 1 with their reply\n", ones);
    CHECK_EQ(16, ones);
    CHECK(WaitFor([] { return OurHelpers().size() == 1; }, 5000));
    CheckLivesOn(library, "a call after the burst");
    zelh8w::Unload(&library);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
  }
}

// As many calls in flight at once as the twin takes (384, as docs/protocol.md says: sends
// that wait for a lock that another process holds): each is lent a connection of its own
// and answers 1 once the lock is free, none refused; one call more while they wait answers
// 0 at once with the twin's code for too many calls. It holds after a thread was ended in
// a start: what its round had reserved is given back.
void TwinCap() {
  constexpr int kCap = 384;
  constexpr DWORD kHoldMs = 8000;
  SetScript("reply.10=aabbcc;open_hold_ms=60000");
  CHECK(SetDriverReady());
  Library library = zelh8w::Load("ZELH8w.dll");
  CHECK(library.Complete());
  if (!library.Complete() || !EndCallInStart(library)) return;
  SetScript("reply.10=aabbcc");
  HANDLE holder = SpawnReady("hold-lock " + std::to_string(kHoldMs), kHolderReady);
  const std::uint64_t start = NowMs();
  std::vector<std::shared_ptr<Answer>> answers(kCap);
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    answer = std::make_shared<Answer>();
    threads.emplace_back([library, answer] {
      SetLastError(kSentinel);
      answer->result = library.send(0x60, 0x20, kData, 2);
      answer->error = GetLastError();
    });
  }
  // Each has reached the helper once it has a thread there for each call.
  static DWORD helper;
  helper = 0;
  const bool inFlight = WaitFor([] {
    const std::vector<DWORD> helpers = OurHelpers();
    helper = helpers.size() == 1 ? helpers[0] : 0;
    return helper && ThreadsOf(helper) > static_cast<DWORD>(kCap);
  }, 5000);
  std::printf("%d calls in flight after %llu ms: %s (the helper has %lu threads)\n", kCap,
              static_cast<unsigned long long>(NowMs() - start), inFlight ? "yes" : "no",
              helper ? ThreadsOf(helper) : 0);
  CHECK(inFlight);
  const std::uint64_t beyond = NowMs();
  const std::shared_ptr<Answer> more = ReadWithin(library, 15000, "one call more");
  const std::uint64_t beyondMs = NowMs() - beyond;
  std::printf("it answered after %llu ms\n", static_cast<unsigned long long>(beyondMs));
  if (more) {
    CHECK_EQ(0, more->result);
    CHECK_EQ(twin::kErrorTooManyThreads, more->error);
  }
  CHECK(beyondMs < 1000 && NowMs() - start < kHoldMs - 1000);  // not after the lock's end
  for (std::thread& thread : threads) thread.join();
  CHECK_EQ(0, WaitExit(holder, 20000));
  int ones = 0, refused = 0;
  for (const auto& answer : answers) {
    ones += answer->result == 1;
    refused += answer->error == twin::kErrorTooManyThreads;
  }
  std::printf("%d of %d calls answered 1, %d refused as too many\n", ones, kCap, refused);
  CHECK_EQ(kCap, ones);
  CHECK_EQ(0, refused);
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

// The calls that wait for a round of opening together are served by one: 64 calls that
// start together while the helper starts are lent connections made 32 at a time, in one
// exchange each (the scripted helper counts the instances made ready for each).
void TwinRounds() {
  ForeignFolder folder({"ZELH8w.dll"});
  if (!PlaceScriptedHelper(folder, nullptr)) return;
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG ones = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i)
    threads.emplace_back([&] {
      WaitForSingleObject(go, 10000);
      Caller caller;
      if (library.read(0x60, 0x10, caller.buffer, &caller.count) == 1 &&
          caller.Payload() == (Bytes{1, 2, 3}))
        InterlockedIncrement(&ones);
    });
  SetEvent(go);
  for (std::thread& thread : threads) thread.join();
  CloseHandle(go);
  std::string largest;
  CHECK_EQ(0, Run("cmd /c type \"" + folder.Path() + "ZELH8w32\\largest-round\"", &largest));
  std::printf("64 calls answered 1: %ld; the largest round made %s", ones, largest.c_str());
  CHECK_EQ(64, ones);
  CHECK(SplitLines(largest) == Lines{"32"});
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

// A reply that the twin refused comes from a helper that goes on: what follows on that
// connection (here a second reply to the same call) is no later call's, so the connection
// is closed, not kept idle. The next call on the thread gets its own reply.
void TwinRefusedReply() {
  ForeignFolder folder({"ZELH8w.dll"});
  if (!PlaceScriptedHelper(folder, L"refuse-first-reply")) return;
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  Caller refused;
  SetLastError(kSentinel);
  CHECK_EQ(0, library.read(0x60, 0x10, refused.buffer, &refused.count));
  CHECK_EQ(twin::kErrorHelperRefused, GetLastError());
  CHECK(refused.Untouched());
  const DWORD helper = OnlyHelper();
  for (int i = 0; i < 2; ++i) {
    Caller next;
    CHECK_EQ(1, library.read(0x60, 0x10, next.buffer, &next.count));
    std::printf("the next read's reply: %s\n", Hex(next.Payload()).c_str());
    CHECK(next.Payload() == (Bytes{1, 2, 3}));
  }
  CHECK_EQ(helper, OnlyHelper());  // the helper that answered wrong stays
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

// A start after a good one waits as after a first failure: a good start begins the retry
// delays afresh, where they had grown to 4 s.
void TwinRetryAfterGoodStart() {
  const std::string helper = "ZELH8w32\\ZELH8w32host.exe";
  ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w.dll", "ZELH8w32\\i2cW.dll"});
  CHECK(folder.Ok());
  SetScript("reply.10=aabbcc");
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  auto loaded = [&](const char* when) {
    SetLastError(kSentinel);
    const std::int32_t result = library.loaded();
    const DWORD error = GetLastError();
    std::printf("%s: %d, last error 0x%lx\n", when, result, error);
    CHECK_EQ(result ? kSentinel : twin::kErrorHelperNotStarted, error);
    return result;
  };
  CHECK_EQ(0, loaded("no helper"));
  Sleep(1100);
  CHECK_EQ(0, loaded("no helper, 1 s later"));  // the next delay: 4 s
  CHECK(folder.Copy(helper));
  Sleep(2100);
  CHECK_EQ(1, loaded("the helper back, 2 s later"));
  const DWORD started = OnlyHelper();
  KillProcess(started);
  CHECK(Ends(started, 5000));
  const std::wstring path = Wide(folder.Path() + helper);
  CHECK(MoveFileW(path.c_str(), (path + L".away").c_str()));
  CHECK_EQ(0, loaded("the helper died and is gone"));
  CHECK(MoveFileW((path + L".away").c_str(), path.c_str()));
  Sleep(1100);
  CHECK_EQ(1, loaded("the helper back, 1 s later"));
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

// Helpers that never say hello: one that ends before it connects is seen at once (the
// start's waits watch the helper's process, not only the pipe, which has no other end
// yet); one that connects and stays silent is given up after the control exchange's 10 s.
// Either answers 0 with the code for a helper not started, and is gone afterwards.
void TwinHelperSilent() {
  struct Case {
    const wchar_t* marker;
    std::uint64_t minMs, maxMs;
  };
  const Case cases[] = {{L"exit-at-once", 0, 3000}, {L"silent-hello", 9500, 15000}};
  for (const Case& c : cases) {
    std::printf("-- %ls\n", c.marker);
    ForeignFolder folder({"ZELH8w.dll"});
    if (!PlaceScriptedHelper(folder, c.marker)) return;
    Library library = LoadFrom(folder.Path());
    if (!library.Complete()) return;
    auto answer = std::make_shared<Answer>();
    const std::uint64_t start = NowMs();
    const bool ended = EndsWithin(25000, "the first call", [library, answer] {
      SetLastError(kSentinel);
      answer->result = library.loaded();
      answer->error = GetLastError();
    });
    const std::uint64_t ms = NowMs() - start;
    if (!ended) {
      for (DWORD pid : OurHelpers()) KillProcess(pid);  // the call ends with it
      return;
    }
    std::printf("answered %d after %llu ms, last error 0x%lx\n", answer->result,
                static_cast<unsigned long long>(ms), answer->error);
    CHECK_EQ(0, answer->result);
    CHECK_EQ(twin::kErrorHelperNotStarted, answer->error);
    CHECK(ms >= c.minMs && ms <= c.maxMs);
    CHECK(WaitFor(NoHelperOfOurs, 5000));
    zelh8w::Unload(&library);
  }
}

// A write that waits (the helper reads none of the requests, whose bytes fill the pipe's
// buffer) and is cut by CancelSynchronousIo is made again, as a cut wait for a reply is:
// the call goes on to its answer once the helper reads, and the helper stays. Windows
// alone: Wine's pipes take every write at once, beyond their buffer too.
void TwinCancelledWrite() {
  ForeignFolder folder({"ZELH8w.dll"});
  if (!PlaceScriptedHelper(folder, L"replies-ahead")) return;
  HANDLE drain = CreateEventW(nullptr, TRUE, FALSE, L"ZELH8sim_scripted_drain");
  ResetEvent(drain);
  Library library = LoadFrom(folder.Path());
  if (!library.Complete()) return;
  CHECK_EQ(1, library.loaded());
  const DWORD helper = OnlyHelper();
  Looping loop{&library, 0, 0, 0};
  HANDLE looper = CreateThread(nullptr, 0, CallInALoop, &loop, 0, nullptr);
  CHECK(looper != nullptr);
  if (!looper) return;
  // Its write waits once the calls stop coming.
  LONG seen = -1;
  for (const std::uint64_t start = NowMs(); NowMs() - start < 5000 && seen != loop.calls;) {
    seen = loop.calls;
    Sleep(300);
  }
  const LONG before = loop.calls;
  if (before >= 63) {
    std::printf("FAIL: the pipe took %ld requests without a wait: no write to cut\n", before);
    ++failures;
    TerminateThread(looper, 1);  // its read waits for a reply that never comes
    return;
  }
  const bool cut = CancelSynchronousIo(looper) != 0;
  Sleep(300);
  std::printf("the write of call %ld waits; CancelSynchronousIo cut it: %s; %ld calls since\n",
              before, cut ? "yes" : "no", loop.calls - before);
  CHECK(cut);
  InterlockedExchange(&loop.stop, 1);
  SetEvent(drain);
  const bool ended = WaitForSingleObject(looper, 10000) == WAIT_OBJECT_0;
  CHECK(ended);
  if (!ended) return;
  CloseHandle(looper);
  CloseHandle(drain);
  std::printf("%ld calls, %ld answered 1\n", loop.calls, loop.ones);
  CHECK_EQ(before, loop.calls);
  CHECK_EQ(loop.calls, loop.ones);
  CHECK_EQ(helper, OnlyHelper());
  zelh8w::Unload(&library);
  CHECK(WaitFor(NoHelperOfOurs, 5000));
}

}  // namespace e2e
