// End to end: loading and freeing the DLL, what stays open in between, and the handle
// count that the leak checks rest on.
#include <thread>

#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

// Opens and closes of \\.\LM78 by others than the driver's own queries, between two
// counter readings (each reading is one open, closed only after it has answered).
struct DeviceUse {
  long long opens, closes;
};

DeviceUse Since(const Lm78SimCounters& before, const Lm78SimCounters& after) {
  return {static_cast<long long>(after.opens) - before.opens - 1,
          static_cast<long long>(after.closes) - before.closes - 1};
}

double TicksPerMs() {
  LARGE_INTEGER rate;
  QueryPerformanceFrequency(&rate);
  return static_cast<double>(rate.QuadPart) / 1000.0;
}

// The shortest pause between two consecutive I2C_Open calls, in milliseconds.
double ShortestPauseBetweenOpens(const std::vector<Entry>& entries) {
  double shortest = 1e9;
  const Entry* previous = nullptr;
  for (const Entry& entry : entries) {
    if (entry.call != sim::kCallOpen) continue;
    if (previous) {
      const double ms = static_cast<double>(entry.startTicks - previous->endTicks) / TicksPerMs();
      if (ms < shortest) shortest = ms;
    }
    previous = &entry;
  }
  return shortest;
}

}  // namespace

// The helper that every leak check uses must see a handle come and go.
void HandleCountMoves() {
  DWORD reported = 0;
  GetProcessHandleCount(GetCurrentProcess(), &reported);
  const DWORD before = HandleCount();
  std::printf("handles: %lu counted, %lu reported by GetProcessHandleCount\n", before, reported);
  CHECK(before > 0);  // at least the standard streams
  std::vector<HANDLE> events;
  for (DWORD i = 1; i <= 5; ++i) {
    events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    CHECK_EQ(before + i, HandleCount());
  }
  // Three left open: the leak that a check against `before` must see.
  CloseHandle(events[0]);
  CloseHandle(events[1]);
  CHECK_EQ(before + 3, HandleCount());
  for (std::size_t i = 2; i < events.size(); ++i) CloseHandle(events[i]);
  CHECK_EQ(before, HandleCount());
  // Freed values are handed out again, and a duplicate counts like any other handle.
  HANDLE copy = nullptr;
  CHECK(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &copy, 0,
                        FALSE, DUPLICATE_SAME_ACCESS));
  CHECK_EQ(before + 1, HandleCount());
  CloseHandle(copy);
  CHECK_EQ(before, HandleCount());
}

void LoadStates() {
  struct Case {
    const char* script;
    bool driverStopped;
    std::int32_t loaded;
    std::size_t opens;
  };
  const Case cases[] = {
      {"open_fail=6;reply.10=aabbcc", false, 0, 6},
      {"open_fail=5;reply.10=aabbcc", false, 1, 6},
      {"reply.10=aabbcc", true, 0, 1},
  };
  for (const Case& c : cases) {
    std::printf("-- %s%s\n", c.script, c.driverStopped ? ", driver stopped" : "");
    CHECK(SetDriverReady());
    if (c.driverStopped) CHECK(StopDriver());
    SetScript(c.script);
    ResetBusLog();
    Library library = Load();
    if (!library.module) return;
    CHECK_EQ(c.loaded, library.loaded());
    const std::uint8_t data[] = {1, 2};
    Caller caller;
    CHECK_EQ(c.loaded, library.send(0x60, 0x20, data, 2));
    CHECK_EQ(c.loaded, library.read(0x60, 0x10, caller.buffer, &caller.count));
    CHECK_EQ(1, library.combined(1, 2, 3));
    CHECK(c.loaded ? !caller.Untouched() : caller.Untouched());
    const auto entries = EntriesAfter(0);
    CHECK_EQ(c.opens, CountCalls(entries, sim::kCallOpen));
    const std::size_t transfers = entries.size() - CountCalls(entries, sim::kCallOpen);
    if (c.loaded) CHECK_EQ(9, transfers);  // 4 sends, then 3 sends and 2 receives
    else CHECK_EQ(0, transfers);
    if (c.opens > 1) {
      // The pause between attempts only yields: a timed sleep of even 1 ms would show
      // in every gap. (Sleep(0) and no pause at all look the same from here.)
      const double pause = ShortestPauseBetweenOpens(entries);
      std::printf("shortest pause between I2C_Open attempts: %.3f ms\n", pause);
      CHECK(pause < 0.5);
    }
    Unload(library);
    if (c.driverStopped) CHECK(StartDriver());
  }
}

// The device is opened once, at load, kept through the calls and closed when the DLL is
// freed, in a process that goes on living; when I2C_Open never answers, it is not opened.
void DeviceOpenClose() {
  struct Case {
    const char* script;
    long long opensAtLoad, closesAtFree;
  };
  const Case cases[] = {{"reply.10=aabbcc", 1, 1}, {"open_fail=6", 0, 0}};
  CHECK(SetDriverReady());
  for (const Case& c : cases) {
    std::printf("-- %s\n", c.script);
    SetScript(c.script);
    const Lm78SimCounters start = DriverCounters();
    Library library = Load();
    if (!library.module) return;
    const Lm78SimCounters loaded = DriverCounters();
    DeviceUse use = Since(start, loaded);
    CHECK_EQ(c.opensAtLoad, use.opens);
    CHECK_EQ(0, use.closes);
    Caller caller;
    for (int i = 0; i < 3; ++i) library.read(0x60, 0x10, caller.buffer, &caller.count);
    // A thread's start and end reach the DLL too, and change nothing.
    std::thread([] {}).join();
    CHECK_EQ(c.opensAtLoad, library.loaded());
    const Lm78SimCounters called = DriverCounters();
    use = Since(loaded, called);
    CHECK_EQ(0, use.opens);
    CHECK_EQ(0, use.closes);
    Unload(library);
    use = Since(called, DriverCounters());
    CHECK_EQ(0, use.opens);
    CHECK_EQ(c.closesAtFree, use.closes);
  }
}

// A client that loads and frees the DLL many times ends where it started: the stand-in
// i2cW.dll unmaps its bus log, and nothing of either DLL stays open.
void LoadUnloadCycles() {
  constexpr int kCycles = 500;
  Library library = LoadFresh("reply.10=aabbcc");  // the first load brings in what stays for good (system DLLs)
  Unload(library);
  const DWORD handles = HandleCount();
  const std::uint64_t space = AddressSpaceInUse();
  const Lm78SimCounters start = DriverCounters();
  int notLoaded = 0, failedReads = 0;
  for (int i = 0; i < kCycles; ++i) {
    library = zelh8w::Load("ZELH8w.dll");
    if (!library.Complete() || library.loaded() != 1) {
      ++notLoaded;
    } else if (i % 50 == 0) {
      Caller caller;
      failedReads += library.read(0x60, 0x10, caller.buffer, &caller.count) != 1;
    }
    zelh8w::Unload(&library);
  }
  const DeviceUse use = Since(start, DriverCounters());
  const DWORD handlesAfter = HandleCount();
  const std::uint64_t spaceAfter = AddressSpaceInUse();
  std::printf("%d cycles: handles %lu -> %lu, address space in use %llu -> %llu KiB, "
              "device opens %lld, closes %lld\n",
              kCycles, handles, handlesAfter, static_cast<unsigned long long>(space / 1024),
              static_cast<unsigned long long>(spaceAfter / 1024), use.opens, use.closes);
  CHECK_EQ(0, notLoaded);
  CHECK_EQ(0, failedReads);
  CHECK_EQ(handles, handlesAfter);
  CHECK_EQ(space, spaceAfter);
  CHECK_EQ(kCycles, use.opens);
  CHECK_EQ(kCycles, use.closes);
}

}  // namespace e2e
