// Benchmark under Wine, against the simulated controller and register driver.
//   bench_wine overhead ROUNDS          the library against a bare client, interleaved
//   bench_wine contention PROCS SECONDS  PROCS clients on a 100 kHz bus for SECONDS
//   bench_wine bridge ROUNDS            one request through h8cmd serve against a direct
//                                       call and a bare echo through the same pipes
//   bench_wine bridges COUNT SECONDS    COUNT bridges on a 100 kHz bus for SECONDS
//   bench_wine simulator ROUNDS         the same send-then-read through the simulator flavour
//                                       (bin\simulator) and through the stand-ins, interleaved
//   bench_wine direct-rounds            for bench_twin (x86-64): each line N on the input
//                                       is answered with the times of N direct reads
// Each prints CSV rows: section,name,value[,value...]
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/lm78_request.h"
#include "front/command_lock_name.h"
#include "line_pipe.h"
#include "link/frame.h"
#include "link/wake.h"
#include "processes.h"
#include "serve.h"
#include "sim_control.h"
#include "simulator_beside.h"
#include "zelh8w_loader.h"

namespace {

using namespace simctl;
using namespace proc;

constexpr char kResultsName[] = "ZELH8bench_results";
constexpr char kGoName[] = "ZELH8bench_go";
constexpr char kLoadedName[] = "ZELH8bench_loaded";
constexpr int kMaxProcesses = 16;

using I2cSendFn = int32_t(__cdecl*)(uint32_t, const uint8_t*, int32_t);
using I2cReceiveFn = int32_t(__cdecl*)(uint32_t, uint8_t*, int32_t);

double tickUs = 0;  // microseconds per QueryPerformanceCounter tick

std::uint64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

struct Client {
  zelh8w::Library dll;
  I2cSendFn i2cSend = nullptr;
  I2cReceiveFn i2cReceive = nullptr;
  HANDLE device = INVALID_HANDLE_VALUE;
};

bool Open(Client* client) {
  client->dll = zelh8w::Load("ZELH8w.dll");
  HMODULE i2c = GetModuleHandleA("i2cW.dll");  // the same simulated controller
  if (!client->dll.Complete() || !i2c) return false;
  client->i2cSend = zelh8w::Export<I2cSendFn>(i2c, "I2C_Send");
  client->i2cReceive = zelh8w::Export<I2cReceiveFn>(i2c, "I2C_Receive");
  client->device = CreateFileA(LM78_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  return client->i2cSend && client->i2cReceive && client->device != INVALID_HANDLE_VALUE;
}

// The same platform calls as one library transaction, without the library or its lock.
std::uint8_t StatusRead(const Client& c) {
  std::uint8_t in = H8_STATUS_PORT & 0xFF, out = 0;
  DWORD returned = 0;
  DeviceIoControl(c.device, IOCTL_SIO_READ_BYTE, &in, 1, &out, 1, &returned, nullptr);
  return out;
}

int BareRead(const Client& c, std::uint8_t* payload, std::int32_t* count) {
  if ((StatusRead(c) & H8_READY_BIT) == 0) return 0;
  std::uint8_t length = H8_MIN_FRAME, command = 0x10, sum = 0xF0, reply[H8_MAX_REPLY];
  if (c.i2cSend(0x60, &length, 1) || c.i2cSend(0x60, &command, 1) || c.i2cSend(0x60, &sum, 1))
    return 0;
  if (c.i2cReceive(0x60, &length, 1) || length < H8_MIN_FRAME || length > H8_MAX_REPLY ||
      c.i2cReceive(0x60, reply, length))
    return 0;
  std::memcpy(payload, reply + 1, length - std::size_t{H8_MIN_FRAME});
  *count = length - H8_MIN_FRAME;
  return 1;
}

int BareSend(const Client& c, const std::uint8_t* data) {
  std::uint8_t length = 4, command = 0x20, sum = 0xDD;
  return !c.i2cSend(0x60, &length, 1) && !c.i2cSend(0x60, &command, 1) &&
         !c.i2cSend(0x60, data, 2) && !c.i2cSend(0x60, &sum, 1);
}

struct Series {
  const char* name;
  std::vector<double> us;
};

void Report(const Series& s) {
  std::vector<double> v = s.us;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
  std::printf("overhead,%s,%.2f,%.2f,%.2f,%zu\n", s.name, at(0.5), at(0.1), at(0.9), v.size());
}

int Overhead(int rounds) {
  SetScript("reply.10=aabbcc");
  if (!SetDriverReady()) return 1;
  Client c;
  if (!Open(&c)) return 1;
  const std::uint8_t data[] = {0x01, 0x02};
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  Series libRead{"library H8SendCommandThenRead", {}}, bareRead{"bare read", {}};
  Series libSend{"library H8SendCommandWData", {}}, bareSend{"bare send", {}};
  Series mutex{"platform: lock cycle (CreateMutexA/wait/release/close)", {}};
  Series pair{"platform: both names' lock cycle (first then global)", {}};
  Series clock{"platform: GetTickCount", {}};
  Series create{"platform: CreateMutexA (named)", {}}, wait{"platform: WaitForSingleObject", {}};
  Series release{"platform: ReleaseMutex", {}}, close{"platform: CloseHandle", {}};
  Series descriptor{"platform: security descriptor (2 calls)", {}};
  Series ioctl{"platform: one DeviceIoControl", {}}, i2c{"platform: one I2C_Send", {}};
  Series format{"platform: one wsprintfA", {}};
  int wrong = 0;
  auto time = [&](Series& s, auto&& work) {
    const std::uint64_t start = Ticks();
    wrong += !work();
    s.us.push_back(static_cast<double>(Ticks() - start) * tickUs);
  };
  for (int r = 0; r < rounds; ++r) {
    time(libRead, [&] { return c.dll.read(0x60, 0x10, payload, &count) == 1 && count == 3; });
    time(bareRead, [&] { return BareRead(c, payload, &count) == 1 && count == 3; });
    time(libSend, [&] { return c.dll.send(0x60, 0x20, data, 2) == 1; });
    time(bareSend, [&] { return BareSend(c, data) == 1; });
    time(mutex, [&] {
      HANDLE lock = CreateMutexA(nullptr, FALSE, H8_COMMAND_LOCK_NAME);
      const bool ok = lock && WaitForSingleObject(lock, INFINITE) == WAIT_OBJECT_0;
      ReleaseMutex(lock);
      CloseHandle(lock);
      return ok;
    });
    time(pair, [&] {
      // The library's order, which every other holder must keep: the session's name first.
      HANDLE first = CreateMutexA(nullptr, FALSE, H8_COMMAND_LOCK_NAME);
      bool ok = first && WaitForSingleObject(first, INFINITE) == WAIT_OBJECT_0;
      HANDLE global = CreateMutexA(nullptr, FALSE, H8_COMMAND_LOCK_GLOBAL_NAME);
      ok = ok && global && WaitForSingleObject(global, INFINITE) == WAIT_OBJECT_0;
      ReleaseMutex(global);
      CloseHandle(global);
      ReleaseMutex(first);
      CloseHandle(first);
      return ok;
    });
    time(clock, [&] { return GetTickCount() != 0; });
    // The one name's cycle, call by call.
    HANDLE lock = nullptr;
    time(descriptor, [&] {
      SECURITY_DESCRIPTOR sd;
      return InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    });
    time(create, [&] { return (lock = CreateMutexA(nullptr, FALSE, H8_COMMAND_LOCK_NAME)) != nullptr; });
    time(wait, [&] { return WaitForSingleObject(lock, INFINITE) == WAIT_OBJECT_0; });
    time(release, [&] { return ReleaseMutex(lock) != FALSE; });
    time(close, [&] { return CloseHandle(lock) != FALSE; });
    time(ioctl, [&] { return (StatusRead(c) & H8_READY_BIT) != 0; });
    time(i2c, [&] { std::uint8_t b = 2; return c.i2cSend(0x60, &b, 1) == 0; });
    std::uint8_t rest[] = {0x30, 0xD0};  // completes the frame 02 30 D0, which has no reply
    c.i2cSend(0x60, rest, 2);
    time(format, [&] { char text[64]; return wsprintfA(text, "The read data is [%x]", 0xAB) > 0; });
  }
  for (const Series* s : {&libRead, &bareRead, &libSend, &bareSend, &mutex, &pair, &clock,
                          &descriptor, &create, &wait, &release, &close, &ioctl, &i2c, &format})
    Report(*s);
  std::printf("overhead,wrong results,%d\n", wrong);
  return wrong != 0;
}

// The simulator flavour's wire is in the process; the stand-ins' crosses the shared bus log
// and a driver in another process. Both take the library's lock.
int Simulator(int rounds) {
  SetScript("reply.10=aabbcc");
  if (!SetDriverReady()) return 1;
  zelh8w::Library standIns = zelh8w::Load((ProgramFolder() + "ZELH8w.dll").c_str());
  zelh8w::Library flavour =
      zelh8w::Load((ProgramFolder() + "simulator\\ZELH8w.dll").c_str());
  return bench::SimulatorBeside("simulator", standIns, flavour, rounds, [] {
    return static_cast<double>(Ticks()) * tickUs;
  });
}

// Per-worker figures, in shared memory so the parent can read them after the workers end.
struct WorkerResult {
  long long calls, wrong;
  double longestCallUs, longestWaitUs;
};

WorkerResult* Results(HANDLE* mapping) {
  *mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(WorkerResult) * kMaxProcesses, kResultsName);
  return *mapping ? static_cast<WorkerResult*>(
                        MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
                  : nullptr;
}

// Bus time of one call at `khz`: start, address byte, 9 bit times per byte, stop.
double CallBusUs(std::size_t bytes, double khz) { return (1 + 9 * (1 + bytes) + 1) * 1000.0 / khz; }
double ReadBusUs(double khz) { return 3 * CallBusUs(1, khz) + CallBusUs(1, khz) + CallBusUs(5, khz); }
double SendBusUs(double khz) { return 3 * CallBusUs(1, khz) + CallBusUs(2, khz); }

int Worker(int index, double seconds) {
  Client c;
  HANDLE mapping = nullptr;
  WorkerResult* results = Results(&mapping);
  HANDLE loaded = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, kLoadedName);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, kGoName);
  if (!results || !loaded || !go || !Open(&c)) return 1;
  ReleaseSemaphore(loaded, 1, nullptr);
  WaitForSingleObject(go, INFINITE);
  WorkerResult mine{};
  const std::uint8_t data[] = {0x01, 0x02};
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  const std::uint64_t end = Ticks() + static_cast<std::uint64_t>(seconds * 1e6 / tickUs);
  for (long long i = 0; Ticks() < end; ++i) {
    const bool read = (i + index) % 2 == 0;
    const std::uint64_t start = Ticks();
    const bool ok = read ? c.dll.read(0x60, 0x10, payload, &count) == 1 && count == 3
                         : c.dll.send(0x60, 0x20, data, 2) == 1;
    const double us = static_cast<double>(Ticks() - start) * tickUs;
    mine.wrong += !ok;
    ++mine.calls;
    mine.longestCallUs = std::max(mine.longestCallUs, us);
    // What the call spent not moving its own bytes: waiting for the lock, mostly.
    mine.longestWaitUs = std::max(mine.longestWaitUs, us - (read ? ReadBusUs(100) : SendBusUs(100)));
  }
  results[index] = mine;
  return 0;
}

bool AnyRead(std::uint8_t command) { return command == 0x10; }

int Contention(int processes, double seconds) {
  SetScript("reply.10=aabbcc;bus_khz=100");
  if (!SetDriverReady() || processes > kMaxProcesses) return 1;
  ResetBusLog();
  HANDLE mapping = nullptr;
  WorkerResult* results = Results(&mapping);
  std::fill(results, results + kMaxProcesses, WorkerResult{});
  HANDLE loaded = CreateSemaphoreA(nullptr, 0, kMaxProcesses, kLoadedName);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, kGoName);
  std::vector<HANDLE> workers;
  char arguments[64];
  for (int i = 0; i < processes; ++i) {
    std::snprintf(arguments, sizeof arguments, "worker %d %.3f", i, seconds);
    workers.push_back(Spawn(arguments));
  }
  for (int i = 0; i < processes; ++i) WaitForSingleObject(loaded, 60000);
  const LONG mark = LastSeq();
  SetEvent(go);
  for (HANDLE worker : workers) WaitExit(worker, 600000);

  const std::vector<Entry> entries = EntriesAfter(mark);
  if (entries.empty()) return 1;
  double busyUs = 0, modelUs = 0;
  for (const Entry& e : entries) {
    if (e.call == sim::kCallOpen) continue;
    busyUs += static_cast<double>(e.endTicks - e.startTicks) * tickUs;
    modelUs += CallBusUs(e.count, 100);
  }
  const double wallUs = static_cast<double>(entries.back().endTicks - entries.front().startTicks) * tickUs;
  WorkerResult total{};
  for (int i = 0; i < processes; ++i) {
    total.calls += results[i].calls;
    total.wrong += results[i].wrong;
    total.longestCallUs = std::max(total.longestCallUs, results[i].longestCallUs);
    total.longestWaitUs = std::max(total.longestWaitUs, results[i].longestWaitUs);
  }
  const BusAnalysis bus = AnalyseBus(entries, AnyRead);
  const double perTransactionUs = modelUs / static_cast<double>(total.calls);
  const double gapUs = (wallUs - busyUs) / static_cast<double>(total.calls);
  std::printf("contention,%d,%.1f,%.4f,%.0f,%.0f,%lld,%lld,%.1f,%.1f,%.1f,%lld\n", processes,
              total.calls * 1e6 / wallUs, busyUs / wallUs, total.longestWaitUs,
              total.longestCallUs, bus.interleaved, total.wrong, perTransactionUs,
              1e6 / perTransactionUs, gapUs, total.calls);
  CloseHandle(loaded);
  CloseHandle(go);
  return total.wrong != 0 || bus.interleaved != 0;
}

// The bridge (h8cmd serve) against a direct call of the same export, and against a bare
// echo of a line through the same kind of pipes to a child process: that echo is the cost
// of the mechanism itself, which every bridged request pays.
constexpr char kBridgeRead[] = R"({"id":1,"op":"read","address":96,"command":16})";
constexpr char kBridgeReadReply[] =
    R"({"id":1,"ok":true,"data":[170,187,204],"length":3,"payload":"aabbcc"})";
constexpr char kBridgeSend[] = R"({"id":2,"op":"send","address":96,"command":32,"data":[1,2]})";
constexpr char kBridgeSendReply[] = R"({"id":2,"ok":true})";
constexpr char kBridgeStatus[] = R"({"id":3,"op":"status"})";
constexpr char kBridgeStatusReply[] = R"({"id":3,"ok":true,"loaded":true})";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Stand-ins for the exports, answering at once, so that serve::Reply can be timed alone.
std::int32_t __cdecl QuickLoaded() { return 1; }
std::int32_t __cdecl QuickSend(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
  return 1;
}
std::int32_t __cdecl QuickRead(std::int32_t, std::int32_t, std::uint8_t* buffer,
                               std::int32_t* count) {
  buffer[0] = 0xAA;
  buffer[1] = 0xBB;
  buffer[2] = 0xCC;
  *count = 3;
  return 1;
}

// The median of the round-by-round differences of a and b: both were timed in the same
// rounds, so what drifts over the run cancels.
double MedianDifference(const Series& a, const Series& b, const Series* c = nullptr) {
  std::vector<double> d;
  for (std::size_t i = 0; i < a.us.size(); ++i)
    d.push_back(a.us[i] - b.us[i] - (c ? c->us[i] : 0));
  std::sort(d.begin(), d.end());
  return d[d.size() / 2];
}

bool StartBridge(linepipe::Child* bridge) {
  return linepipe::Start("\"" + ProgramFolder() + "h8cmd.exe\" serve", bridge);
}

// The far end of the bare echo: each line back as it came, through the C run-time's
// streams, as the bridge reads and writes them.
int Echo() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  return 0;
}

int BridgeOverhead(int rounds) {
  SetScript("reply.10=aabbcc");
  if (!SetDriverReady()) return 1;
  Client c;
  linepipe::Child bridge, echo;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  if (!Open(&c) || !StartBridge(&bridge) ||
      !linepipe::Start(std::string("\"") + self + "\" echo", &echo))
    return 1;
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  std::string answer;
  Series bridged{"bridge: read through h8cmd serve", {}};
  Series direct{"bridge: the same read called directly", {}};
  Series bare{"bridge: bare echo of the request line through the same pipes", {}};
  Series status{"bridge: status through h8cmd serve (no bus and no lock)", {}};
  Series handling{"bridge: its request handling alone (serve::Reply with instant exports)", {}};
  const zelh8w::Exports quick{QuickLoaded, QuickSend, QuickRead};
  // One of each in every round, in this order.
  const std::pair<Series*, std::function<bool()>> steps[] = {
      {&bridged,
       [&] { return linepipe::Ask(&bridge, kBridgeRead, &answer) && answer == kBridgeReadReply; }},
      {&direct, [&] { return c.dll.read(0x60, 0x10, payload, &count) == 1 && count == 3; }},
      {&bare, [&] { return linepipe::Ask(&echo, kBridgeRead, &answer) && answer == kBridgeRead; }},
      {&status,
       [&] {
         return linepipe::Ask(&bridge, kBridgeStatus, &answer) && answer == kBridgeStatusReply;
       }},
      {&handling, [&] { return h8cmd::serve::Reply(kBridgeRead, quick) == kBridgeReadReply; }},
  };
  int wrong = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& [series, work] : steps) {
      const std::uint64_t start = Ticks();
      wrong += !work();
      series->us.push_back(static_cast<double>(Ticks() - start) * tickUs);
    }
  }
  for (const Series* s : {&bridged, &direct, &bare, &status, &handling}) Report(*s);
  // What the bridge itself adds to a request (reading, parsing, checking, formatting,
  // writing), three ways: its handling timed alone; a status request (no bus call)
  // against the echo; a read against the echo and the direct read together.
  const double echoUs = Median(bare.us);
  const double alone = Median(handling.us);
  const double byStatus = MedianDifference(status, bare);
  const double byRead = MedianDifference(bridged, bare, &direct);
  std::printf("bridge,own work (us): alone / by status / by read,%.2f,%.2f,%.2f\n", alone,
              byStatus, byRead);
  std::printf("bridge,own work as a share of the echo,%.4f,%.4f,%.4f\n", alone / echoUs,
              byStatus / echoUs, byRead / echoUs);
  std::printf("bridge,wrong results,%d\n", wrong);
  const DWORD bridgeExit = linepipe::Stop(&bridge);
  linepipe::Stop(&echo);
  return wrong != 0 || bridgeExit != 0;
}

// Many bridges at once, each driven by a thread of ours, on the modelled 100 kHz bus:
// their requests take turns through the command lock as direct clients' do.
struct BridgeDriver {
  linepipe::Child bridge;
  std::uint64_t end = 0;
  int index = 0;
  long long calls = 0, wrong = 0;
};

DWORD WINAPI DriveBridge(void* argument) {
  auto* d = static_cast<BridgeDriver*>(argument);
  std::string answer;
  for (long long i = 0; Ticks() < d->end; ++i) {
    const bool read = (i + d->index) % 2 == 0;
    const bool ok = linepipe::Ask(&d->bridge, read ? kBridgeRead : kBridgeSend, &answer) &&
                    answer == (read ? kBridgeReadReply : kBridgeSendReply);
    d->wrong += !ok;
    ++d->calls;
  }
  return 0;
}

int BridgeContention(int bridges, double seconds) {
  SetScript("reply.10=aabbcc;bus_khz=100");
  if (!SetDriverReady() || bridges > kMaxProcesses) return 1;
  ResetBusLog();
  std::vector<BridgeDriver> drivers(static_cast<std::size_t>(bridges));
  std::string answer;
  for (int i = 0; i < bridges; ++i) {
    drivers[i].index = i;
    // A first request, so that every bridge has loaded the DLL before the clock starts.
    if (!StartBridge(&drivers[i].bridge) ||
        !linepipe::Ask(&drivers[i].bridge, R"({"op":"status"})", &answer))
      return 1;
  }
  const LONG mark = LastSeq();
  const std::uint64_t end = Ticks() + static_cast<std::uint64_t>(seconds * 1e6 / tickUs);
  std::vector<HANDLE> threads;
  for (BridgeDriver& d : drivers) {
    d.end = end;
    threads.push_back(CreateThread(nullptr, 0, DriveBridge, &d, 0, nullptr));
  }
  long long calls = 0, wrong = 0;
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    WaitForSingleObject(threads[i], INFINITE);
    CloseHandle(threads[i]);
    calls += drivers[i].calls;
    wrong += drivers[i].wrong + (linepipe::Stop(&drivers[i].bridge) != 0);
  }
  const std::vector<Entry> entries = EntriesAfter(mark);
  if (entries.empty() || calls == 0) return 1;
  double busyUs = 0, modelUs = 0;
  for (const Entry& e : entries) {
    if (e.call == sim::kCallOpen) continue;
    busyUs += static_cast<double>(e.endTicks - e.startTicks) * tickUs;
    modelUs += CallBusUs(e.count, 100);
  }
  const double wallUs =
      static_cast<double>(entries.back().endTicks - entries.front().startTicks) * tickUs;
  const BusAnalysis bus = AnalyseBus(entries, AnyRead);
  // bridges, transactions/s, the bus's limit/s, busy share, interleaved, wrong, transactions
  std::printf("bridges,%d,%.1f,%.1f,%.4f,%lld,%lld,%lld\n", bridges, calls * 1e6 / wallUs,
              1e6 * static_cast<double>(calls) / modelUs, busyUs / wallUs, bus.interleaved,
              wrong, calls);
  return wrong != 0 || bus.interleaved != 0;
}

// The 32-bit side of the twin's benchmark (bench/bench_twin.cpp), which alternates its
// rounds with ours: each request line gives how many reads to time, the reply line their
// times in microseconds. Only the calls are timed, not the lines.
int DirectRounds() {
  Client c;
  if (!Open(&c)) return 1;
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  char line[64];
  std::vector<double> us;
  while (std::fgets(line, sizeof line, stdin)) {
    const int calls = std::atoi(line);
    us.clear();
    for (int i = 0; i < calls; ++i) {
      const std::uint64_t start = Ticks();
      const bool ok = c.dll.read(0x60, 0x10, payload, &count) == 1 && count == 3;
      us.push_back(ok ? static_cast<double>(Ticks() - start) * tickUs : -1.0);
    }
    for (double t : us) std::printf("%.2f ", t);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  LARGE_INTEGER rate;
  QueryPerformanceFrequency(&rate);
  tickUs = 1e6 / static_cast<double>(rate.QuadPart);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "overhead") return Overhead(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (mode == "simulator") return Simulator(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (mode == "contention" && argc > 3) return Contention(std::atoi(argv[2]), std::atof(argv[3]));
  if (mode == "worker" && argc > 3) return Worker(std::atoi(argv[2]), std::atof(argv[3]));
  if (mode == "bridge") return BridgeOverhead(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (mode == "bridges" && argc > 3)
    return BridgeContention(std::atoi(argv[2]), std::atof(argv[3]));
  if (mode == "echo") return Echo();
  if (mode == "direct-rounds") return DirectRounds();
  std::fprintf(stderr, "usage: bench_wine overhead ROUNDS | simulator ROUNDS | "
                       "contention PROCS SECONDS | bridge ROUNDS | bridges COUNT SECONDS\n");
  return 2;
}
