// Benchmark under Wine, against the simulated controller and register driver.
//   bench_wine overhead ROUNDS          the library against a bare client, interleaved
//   bench_wine contention PROCS SECONDS  PROCS clients on a 100 kHz bus for SECONDS
// Each prints CSV rows: section,name,value[,value...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZELH8w.h"
#include "../sim/control/sim_control.h"

namespace {

using namespace simctl;

constexpr char kLockName[] = "ZELH8_Command_Process";
constexpr char kResultsName[] = "ZELH8bench_results";
constexpr char kGoName[] = "ZELH8bench_go";
constexpr char kLoadedName[] = "ZELH8bench_loaded";
constexpr int kMaxProcesses = 16;

using SendFn = int32_t(ZELH8W_CALL*)(int32_t, int32_t, const uint8_t*, int32_t);
using ReadFn = int32_t(ZELH8W_CALL*)(int32_t, int32_t, uint8_t*, int32_t*);
using I2cSendFn = int32_t(__cdecl*)(uint32_t, const uint8_t*, int32_t);
using I2cReceiveFn = int32_t(__cdecl*)(uint32_t, uint8_t*, int32_t);

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

double tickUs = 0;  // microseconds per QueryPerformanceCounter tick

std::uint64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

struct Client {
  HMODULE library = nullptr;
  SendFn send = nullptr;
  ReadFn read = nullptr;
  I2cSendFn i2cSend = nullptr;
  I2cReceiveFn i2cReceive = nullptr;
  HANDLE device = INVALID_HANDLE_VALUE;
};

bool Open(Client* client) {
  client->library = LoadLibraryA("ZELH8w.dll");
  HMODULE i2c = GetModuleHandleA("i2cW.dll");  // the same simulated controller
  if (!client->library || !i2c) return false;
  client->send = Export<SendFn>(client->library, "H8SendCommandWData");
  client->read = Export<ReadFn>(client->library, "H8SendCommandThenRead");
  client->i2cSend = Export<I2cSendFn>(i2c, "I2C_Send");
  client->i2cReceive = Export<I2cReceiveFn>(i2c, "I2C_Receive");
  client->device = CreateFileA("\\\\.\\LM78", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  return client->send && client->read && client->i2cSend && client->device != INVALID_HANDLE_VALUE;
}

// The same platform calls as one library transaction, without the library or its lock.
std::uint8_t StatusRead(const Client& c) {
  std::uint8_t in = 0x34, out = 0;
  DWORD returned = 0;
  DeviceIoControl(c.device, LM78SIM_IOCTL_READ_BYTE, &in, 1, &out, 1, &returned, nullptr);
  return out;
}

int BareRead(const Client& c, std::uint8_t* payload, std::int32_t* count) {
  if ((StatusRead(c) & 0x40) == 0) return 0;
  std::uint8_t length = 2, command = 0x10, sum = 0xF0, reply[128];
  if (c.i2cSend(0x60, &length, 1) || c.i2cSend(0x60, &command, 1) || c.i2cSend(0x60, &sum, 1))
    return 0;
  if (c.i2cReceive(0x60, &length, 1) || length < 2 || length > 128 ||
      c.i2cReceive(0x60, reply, length))
    return 0;
  std::memcpy(payload, reply + 1, length - 2u);
  *count = length - 2;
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
  if (!DriverReady()) return 1;
  Client c;
  if (!Open(&c)) return 1;
  const std::uint8_t data[] = {0x01, 0x02};
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  Series libRead{"library H8SendCommandThenRead", {}}, bareRead{"bare read", {}};
  Series libSend{"library H8SendCommandWData", {}}, bareSend{"bare send", {}};
  Series mutex{"platform: lock cycle (CreateMutexA/wait/release/close)", {}};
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
    time(libRead, [&] { return c.read(0x60, 0x10, payload, &count) == 1 && count == 3; });
    time(bareRead, [&] { return BareRead(c, payload, &count) == 1 && count == 3; });
    time(libSend, [&] { return c.send(0x60, 0x20, data, 2) == 1; });
    time(bareSend, [&] { return BareSend(c, data) == 1; });
    time(mutex, [&] {
      HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
      const bool ok = lock && WaitForSingleObject(lock, INFINITE) == WAIT_OBJECT_0;
      ReleaseMutex(lock);
      CloseHandle(lock);
      return ok;
    });
    // The same cycle, call by call.
    HANDLE lock = nullptr;
    time(descriptor, [&] {
      SECURITY_DESCRIPTOR sd;
      return InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    });
    time(create, [&] { return (lock = CreateMutexA(nullptr, FALSE, kLockName)) != nullptr; });
    time(wait, [&] { return WaitForSingleObject(lock, INFINITE) == WAIT_OBJECT_0; });
    time(release, [&] { return ReleaseMutex(lock) != FALSE; });
    time(close, [&] { return CloseHandle(lock) != FALSE; });
    time(ioctl, [&] { return (StatusRead(c) & 0x40) != 0; });
    time(i2c, [&] { std::uint8_t b = 2; return c.i2cSend(0x60, &b, 1) == 0; });
    std::uint8_t rest[] = {0x30, 0xD0};  // completes the frame 02 30 D0, which has no reply
    c.i2cSend(0x60, rest, 2);
    time(format, [&] { char text[64]; return wsprintfA(text, "The read data is [%x]", 0xAB) > 0; });
  }
  for (const Series* s : {&libRead, &bareRead, &libSend, &bareSend, &mutex, &descriptor, &create,
                          &wait, &release, &close, &ioctl, &i2c, &format})
    Report(*s);
  std::printf("overhead,wrong results,%d\n", wrong);
  return wrong != 0;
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
    const bool ok = read ? c.read(0x60, 0x10, payload, &count) == 1 && count == 3
                         : c.send(0x60, 0x20, data, 2) == 1;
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
  if (!DriverReady() || processes > kMaxProcesses) return 1;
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

}  // namespace

int main(int argc, char** argv) {
  LARGE_INTEGER rate;
  QueryPerformanceFrequency(&rate);
  tickUs = 1e6 / static_cast<double>(rate.QuadPart);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "overhead") return Overhead(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (mode == "contention" && argc > 3) return Contention(std::atoi(argv[2]), std::atof(argv[3]));
  if (mode == "worker" && argc > 3) return Worker(std::atoi(argv[2]), std::atof(argv[3]));
  std::fprintf(stderr, "usage: bench_wine overhead ROUNDS | contention PROCS SECONDS\n");
  return 2;
}
