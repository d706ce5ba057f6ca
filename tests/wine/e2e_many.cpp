// End to end: many client processes at once, and many threads of one.
#include <thread>
#include <vector>

#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {
constexpr char kWorkersLoaded[] = "ZELH8sim_workers_loaded";
constexpr char kWorkersGo[] = "ZELH8sim_workers_go";
}  // namespace

constexpr int kProcesses = 8;
constexpr int kCallsEach = 300;
constexpr int kThreadsEach = 2;
constexpr std::uint8_t kReadCommands[] = {0x10, 0x11, 0x12, 0x13};
constexpr std::size_t kPayloadSizes[] = {0, 3, 17, 126};

Bytes WorkerPayload(int which) {
  return Pattern(kPayloadSizes[which], static_cast<std::uint8_t>(kReadCommands[which]));
}

std::string WorkerScript() {
  std::string script;
  for (int i = 0; i < 4; ++i) {
    char item[16];
    std::snprintf(item, sizeof item, "reply.%02x=", kReadCommands[i]);
    script += item + Hex(WorkerPayload(i)) + ";";
  }
  return script;
}

// One thread's share of a worker's calls; returns the wrong results.
int WorkerCalls(const Library& library, int index, int first, int calls) {
  int wrong = 0;
  for (int i = first; i < first + calls; ++i) {
    if ((i + index) % 2 == 0) {
      const int which = i % 4;
      Caller caller;
      const std::int32_t result =
          library.read(0x60, kReadCommands[which], caller.buffer, &caller.count);
      wrong += result != 1 || caller.Payload() != WorkerPayload(which);
    } else {
      const std::size_t n = static_cast<std::size_t>((i * 7 + index) % 41);
      const Bytes data = Pattern(n, static_cast<std::uint8_t>(index * 31 + i));
      wrong += library.send(0x60, 0x30 + index, data.data(), static_cast<std::int32_t>(n)) != 1;
    }
  }
  return wrong;
}

// A client process whose threads share the library's state and take turns with every
// other caller.
int Worker(int index, int calls) {
  Library library = Load();
  if (!library.module || library.loaded() != 1) return 1000;
  HANDLE loaded = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, kWorkersLoaded);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, kWorkersGo);
  if (!loaded || !go) return 1001;
  ReleaseSemaphore(loaded, 1, nullptr);
  WaitForSingleObject(go, INFINITE);
  int wrong[kThreadsEach] = {};
  std::vector<std::thread> threads;
  const int share = calls / kThreadsEach;
  for (int t = 0; t < kThreadsEach; ++t)
    threads.emplace_back([&, t] { wrong[t] = WorkerCalls(library, index, t * share, share); });
  for (auto& thread : threads) thread.join();
  Unload(library);
  int total = 0;
  for (int w : wrong) total += w;
  return total;
}

bool IsWorkerRead(std::uint8_t command) { return command >= 0x10 && command <= 0x13; }

void ManyProcesses() {
  ManyClients([](const std::string& arguments, int) { return Spawn(arguments); });
}

void ManyClients(HANDLE (*spawnWorker)(const std::string& arguments, int index)) {
  SetScript(WorkerScript() + "bus_khz=100");  // calls take bus time, as on the wire
  CHECK(SetDriverReady());
  ResetBusLog();
  HANDLE loaded = CreateSemaphoreA(nullptr, 0, kProcesses, kWorkersLoaded);
  HANDLE go = NamedEvent(kWorkersGo);
  ResetEvent(go);
  std::vector<HANDLE> workers;
  for (int i = 0; i < kProcesses; ++i) {
    workers.push_back(
        spawnWorker("worker " + std::to_string(i) + " " + std::to_string(kCallsEach), i));
  }
  for (int i = 0; i < kProcesses; ++i) CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(loaded, 60000));
  const std::uint64_t start = NowMs();
  SetEvent(go);
  long long wrong = 0;
  for (HANDLE worker : workers) wrong += WaitExit(worker, 600000);
  const std::uint64_t elapsed = NowMs() - start;

  const BusAnalysis bus = AnalyseBus(EntriesAfter(0), IsWorkerRead);
  const long long calls = static_cast<long long>(kProcesses) * kCallsEach;
  std::printf("processes %d (%d threads each), calls %lld, wrong results %lld, interleaved frames %lld, "
              "frames %lld, hand-overs between callers %lld, frames with a bad sum %u, "
              "%llu ms, %.0f calls/s\n",
              kProcesses, kThreadsEach, calls, wrong, bus.interleaved, bus.frames, bus.handOvers,
              BusLog()->controller.framesWithBadSum, static_cast<unsigned long long>(elapsed),
              elapsed ? calls * 1000.0 / static_cast<double>(elapsed) : 0.0);
  CHECK_EQ(0, wrong);
  CHECK_EQ(0, bus.interleaved);
  CHECK_EQ(calls, bus.frames);
  CHECK_EQ(0, BusLog()->controller.framesWithBadSum);
  CloseHandle(loaded);
  CloseHandle(go);
}

// A pool's way with threads: 200 of them stay alive, each calls once, waits until all
// have, and calls again. Every call answers as it would alone, whatever the bitness of the
// client (through the 64-bit twin, each call is lent a connection of its own).
void LiveThreads() {
  constexpr int kThreads = 200;
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  HANDLE firstDone = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG answered = 0, wrong = 0;
  volatile LONG lastWrongError = 0;
  auto call = [&] {
    Caller caller;
    SetLastError(0);
    if (library.read(0x60, 0x10, caller.buffer, &caller.count) == 1 &&
        caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC})) {
      InterlockedIncrement(&answered);
    } else {
      InterlockedIncrement(&wrong);
      InterlockedExchange(&lastWrongError, static_cast<LONG>(GetLastError()));
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      call();
      ReleaseSemaphore(firstDone, 1, nullptr);
      WaitForSingleObject(again, 60000);
      call();
    });
  int first = 0;
  while (first < kThreads && WaitForSingleObject(firstDone, 60000) == WAIT_OBJECT_0) ++first;
  SetEvent(again);
  for (std::thread& thread : threads) thread.join();
  std::printf("%d live threads: %ld of %d calls answered 1, %ld did not (last error 0x%lx)\n",
              kThreads, answered, 2 * kThreads, wrong, static_cast<unsigned long>(lastWrongError));
  CHECK_EQ(kThreads, first);
  CHECK_EQ(2 * kThreads, answered);
  CloseHandle(firstDone);
  CloseHandle(again);
  Unload(library);
}

}  // namespace e2e
