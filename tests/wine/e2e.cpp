// End-to-end cases for the built ZELH8w.dll under Wine, against the simulated controller
// (the stand-in i2cW.dll) and the stand-in register driver. Each case is one CTest entry:
//   e2e.exe CASE [ARGS]      exit code 0 when every check held
// Some cases start copies of this program in a helper role (hold-lock, read-once,
// keep-handle, worker).
#include <aclapi.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "harness.h"

using namespace e2e;

namespace {

constexpr char kLockName[] = "ZELH8_Command_Process";
constexpr char kHolderReady[] = "ZELH8sim_holder_ready";
constexpr char kKeeperReady[] = "ZELH8sim_keeper_ready";
constexpr char kWorkersLoaded[] = "ZELH8sim_workers_loaded";
constexpr char kWorkersGo[] = "ZELH8sim_workers_go";

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The caller's side of H8SendCommandThenRead, with room past the 126 bytes.
struct Caller {
  std::uint8_t buffer[126 + 32];
  std::int32_t count = -77;
  Caller() { std::memset(buffer, 0xEE, sizeof buffer); }
  bool Untouched() const {
    for (std::uint8_t byte : buffer)
      if (byte != 0xEE) return false;
    return count == -77;
  }
  Bytes Payload() const { return Bytes(buffer, buffer + (count > 0 ? count : 0)); }
};

std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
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

bool WaitFor(bool (*condition)(), DWORD timeoutMs) {
  const std::uint64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    if (condition()) return true;
    Sleep(20);
  }
  return false;
}

bool WakeFrameSeen() { return DriverCounters().wakesSeen >= 1; }

// --- load states -------------------------------------------------------------------

void LoadStates(const std::string& sysPath) {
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
    CHECK(DriverReady());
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
    Unload(library);
    if (c.driverStopped) CHECK(StartDriver(sysPath));
  }
}

// --- frames on the bus ---------------------------------------------------------------

void Frames() {
  std::string script =
      "reply.10=aabbcc;raw.12=031020d1;raw.13=8110;raw.15=021055;raw.16=00;raw.17=0110;"
      "raw.18=ff10";
  script += ";reply.11=" + Hex(Pattern(126, 5));
  SetScript(script);
  CHECK(DriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());
  const DWORD handlesBefore = [] { DWORD n = 0; GetProcessHandleCount(GetCurrentProcess(), &n); return n; }();

  struct SendCase {
    std::int32_t address, command;
    Bytes data;
    Lines bus;
  };
  const SendCase sends[] = {
      {0x60, 0x20, {0x01, 0x02}, {"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}},
      {0x60, 0x10, {0x01, 0x02}, {"S 60 04", "S 60 10", "S 60 01 02", "S 60 ed"}},
      {0x160, 0x1A5, {}, {"S 60 02", "S 60 a5", "S 60 5b"}},
  };
  for (const auto& c : sends) {
    const LONG mark = LastSeq();
    CHECK_EQ(1, library.send(c.address, c.command, c.data.empty() ? nullptr : c.data.data(),
                             static_cast<std::int32_t>(c.data.size())));
    CheckLines(c.bus, BusSince(mark), "send-with-data frame");
  }
  {
    const Bytes data = Pattern(253, 1);
    const LONG mark = LastSeq();
    CHECK_EQ(1, library.send(0x60, 0x01, data.data(), 253));
    const auto entries = EntriesAfter(mark);
    CHECK_EQ(4, entries.size());
    if (entries.size() == 4) {
      CHECK(Describe(entries[0]) == "S 60 ff");
      CHECK_EQ(253, entries[2].count);
      CHECK(entries[2].bytes == data);
    }
  }

  struct ReadCase {
    std::int32_t command, result;
    Bytes payload;
    Lines reply;  // what follows the request on the bus
  };
  const ReadCase reads[] = {
      {0x10, 1, {0xAA, 0xBB, 0xCC}, {"R 60 1 -> 05", "R 60 5 -> 10 aa bb cc bf"}},
      {0x15, 1, {}, {"R 60 1 -> 02", "R 60 2 -> 10 55"}},
      {0x12, 0, {}, {"R 60 1 -> 03", "R 60 3 -> 10 20 d1"}},  // bad sum
      {0x13, 0, {}, {"R 60 1 -> 81"}},                        // longer than 128: not read
      {0x14, 0, {}, {"R 60 1 !"}},                            // no reply: receive fails
      {0x16, 0, {}, {"R 60 1 -> 00"}},                        // too short to be a frame
      {0x17, 0, {}, {"R 60 1 -> 01"}},
      {0x18, 0, {}, {"R 60 1 -> ff"}},
  };
  int readCalls = 0;
  for (const auto& c : reads) {
    Caller caller;
    const LONG mark = LastSeq();
    CHECK_EQ(c.result, library.read(0x60, c.command, caller.buffer, &caller.count));
    ++readCalls;
    char request[32];
    std::snprintf(request, sizeof request, "S 60 %02x", c.command);
    char sum[32];
    std::snprintf(sum, sizeof sum, "S 60 %02x", (0x100 - c.command) & 0xFF);
    Lines expected{"S 60 02", request, sum};
    expected.insert(expected.end(), c.reply.begin(), c.reply.end());
    CheckLines(expected, BusSince(mark), "send-then-read traffic");
    if (c.result) {
      CHECK_EQ(c.payload.size(), caller.count);
      CHECK(caller.Payload() == c.payload);
      CHECK(caller.buffer[c.payload.size()] == 0xEE);
    } else {
      CHECK(caller.Untouched());
    }
  }
  {
    Caller caller;
    CHECK_EQ(1, library.read(0x60, 0x11, caller.buffer, &caller.count));
    ++readCalls;
    CHECK_EQ(126, caller.count);
    CHECK(caller.Payload() == Pattern(126, 5));
    CHECK(caller.buffer[126] == 0xEE);
  }
  const Lm78SimCounters counters = DriverCounters();
  CHECK_EQ(readCalls, counters.readRequests);  // one status read each: the controller is awake
  CHECK_EQ(0x34, counters.lastInput);
  CHECK_EQ(1, counters.lastInputSize);
  CHECK_EQ(1, library.combined(0, 0, 0));

  DWORD handlesAfter = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
  CHECK_EQ(handlesBefore, handlesAfter);
  Unload(library);
}

// The controller refuses the first send and the fourth receive of this process. (A frame
// cut after its length byte would leave the controller out of step: nothing repairs that.)
void BusFailures() {
  SetScript("reply.10=aabbcc;send_fail=1;receive_fail=4");
  CHECK(DriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  const std::uint8_t data[] = {0x01, 0x02};
  LONG mark = LastSeq();
  CHECK_EQ(0, library.send(0x60, 0x20, data, 2));
  CheckLines({"S 60 04 !"}, BusSince(mark), "frame cut at its failed send");

  Caller first, second, third;
  CHECK_EQ(1, library.read(0x60, 0x10, first.buffer, &first.count));
  mark = LastSeq();
  CHECK_EQ(0, library.read(0x60, 0x10, second.buffer, &second.count));
  CheckLines({"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 !"}, BusSince(mark),
             "reply cut at its failed receive");
  CHECK(second.Untouched());
  // The next request starts afresh.
  CHECK_EQ(1, library.read(0x60, 0x10, third.buffer, &third.count));
  CHECK(third.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  Unload(library);
}

// --- wake-up handshake ---------------------------------------------------------------

void Wake(std::uint32_t wakesNeeded, std::uint32_t expectWakes, std::uint64_t minMs,
          std::uint64_t maxMs) {
  SetScript("reply.10=aabbcc");
  CHECK(ConfigureDriver(0x00, 0x40, wakesNeeded));
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  Caller caller;
  const std::uint64_t start = NowMs();
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  const std::uint64_t elapsed = NowMs() - start;
  const Lm78SimCounters counters = DriverCounters();
  std::printf("wake frames %u, status reads %u, %llu ms\n", counters.wakesSeen,
              counters.readRequests, static_cast<unsigned long long>(elapsed));
  CHECK_EQ(expectWakes, counters.wakesSeen);
  CHECK_EQ(expectWakes + 1, counters.readRequests);
  CHECK_EQ(expectWakes, BusLog()->controller.wakeFrames);
  CHECK(elapsed >= minMs);
  CHECK(elapsed <= maxMs);
  CHECK_EQ(3, caller.count);
  Unload(library);
  CHECK(DriverReady());
}

// --- the lock across processes --------------------------------------------------------

DWORD HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

void LockTimeout() {
  SetScript("reply.10=aabbcc");
  CHECK(DriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  HANDLE ready = NamedEvent(kHolderReady);
  ResetEvent(ready);
  HANDLE holder = Spawn("hold-lock 13000");
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 20000));
  const std::uint64_t start = NowMs();
  const DWORD handles = HandleCount();

  Caller caller;
  LONG mark = LastSeq();
  CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, &caller.count));
  const std::uint64_t timedOut = NowMs() - start;
  std::printf("send-then-read gave up after %llu ms\n", static_cast<unsigned long long>(timedOut));
  CHECK(timedOut >= 9900 && timedOut <= 11500);
  CHECK(caller.Untouched());
  CHECK_EQ(0, EntriesAfter(mark).size());
  CHECK_EQ(handles, HandleCount());

  const std::uint8_t data[] = {0x01, 0x02};
  mark = LastSeq();
  CHECK_EQ(1, library.send(0x60, 0x20, data, 2));
  const std::uint64_t sent = NowMs() - start;
  std::printf("send-with-data went out after %llu ms, once the holder let go\n",
              static_cast<unsigned long long>(sent));
  CHECK(sent >= 12900);
  CheckLines({"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}, BusSince(mark), "waited frame");
  CHECK_EQ(handles, HandleCount());
  CHECK_EQ(0, WaitExit(holder, 10000));
  CloseHandle(ready);
  Unload(library);
}

// Starts a client that sits in a handshake that never ends, owning the lock.
HANDLE StartOwnerInHandshake() {
  CHECK(ConfigureDriver(0x00, 0x00, LM78SIM_NEVER));
  HANDLE owner = Spawn("read-once");
  CHECK(WaitFor(WakeFrameSeen, 20000));
  return owner;
}

void Kill(HANDLE process) {
  TerminateProcess(process, 9);
  WaitExit(process, 10000);
}

void LockAbandoned() {
  SetScript("reply.10=aabbcc");
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  const DWORD handles = HandleCount();
  HANDLE keeperReady = NamedEvent(kKeeperReady);
  ResetEvent(keeperReady);
  HANDLE keeper = nullptr;

  for (const bool thenRead : {true, false}) {
    HANDLE owner = StartOwnerInHandshake();
    if (keeper == nullptr) {  // a third client, whose handle keeps the object alive
      keeper = Spawn("keep-handle");
      CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(keeperReady, 20000));
    }
    Kill(owner);
    CHECK(DriverReady());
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
  CHECK_EQ(handles, HandleCount());
  Kill(keeper);
  CloseHandle(keeperReady);
  Unload(library);
  // Every handle of the library's is closed: with the others gone, so is the object.
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, kLockName);
  CHECK(lock == nullptr);
  CHECK_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  if (lock) CloseHandle(lock);
}

void LockObject() {
  SetScript("");
  ResetBusLog();
  HANDLE owner = StartOwnerInHandshake();
  HANDLE lock = OpenMutexA(READ_CONTROL | SYNCHRONIZE, FALSE, kLockName);
  CHECK(lock != nullptr);
  if (lock) {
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
    std::printf("lock \"%s\": DACL %s, %s\n", kLockName,
                (control & SE_DACL_PRESENT) ? "present" : "absent",
                dacl == nullptr ? "null" : "a list");
    LocalFree(descriptor);
    CloseHandle(lock);
  }
  Kill(owner);
  CHECK(DriverReady());
}

// --- many processes -------------------------------------------------------------------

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
  SetScript(WorkerScript() + "bus_khz=100");  // calls take bus time, as on the wire
  CHECK(DriverReady());
  ResetBusLog();
  HANDLE loaded = CreateSemaphoreA(nullptr, 0, kProcesses, kWorkersLoaded);
  HANDLE go = NamedEvent(kWorkersGo);
  ResetEvent(go);
  std::vector<HANDLE> workers;
  for (int i = 0; i < kProcesses; ++i) {
    workers.push_back(Spawn("worker " + std::to_string(i) + " " + std::to_string(kCallsEach)));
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

// --- the tools ------------------------------------------------------------------------

struct ToolRun {
  const char* script;
  std::string arguments;
  DWORD exitCode;
  Lines output;  // empty: not compared
};

void CheckRuns(const std::string& program, const std::vector<ToolRun>& runs) {
  for (const ToolRun& run : runs) {
    SetScript(run.script);
    std::string output;
    const DWORD code = Run("\"" + ProgramFolder() + program + "\" " + run.arguments, &output);
    std::printf("%s %.60s%s -> %lu\n", program.c_str(), run.arguments.c_str(),
                run.arguments.size() > 60 ? "..." : "", code);
    CHECK_EQ(run.exitCode, code);
    if (!run.output.empty()) CheckLines(run.output, SplitLines(output), run.arguments.c_str());
  }
}

void H8cmd() {
  CHECK(DriverReady());
  const char* replies = "reply.10=aabbcc";
  std::string tooMany = "send 0x60 0x20";
  for (int i = 0; i < 254; ++i) tooMany += " 1";
  CheckRuns("h8cmd.exe",
            {{replies, "status", 0, {"ZELH8w.dll: loaded"}},
             {replies, "status --json", 0, {"{\"command\":\"status\",\"loaded\":true}"}},
             {replies, "read 0x60 0x10", 0, {"aa bb cc (3 bytes)"}},
             {replies, "read 96 16 --json --repeat 2 --interval 10", 0,
              {"{\"command\":\"read\",\"address\":96,\"cmd\":16,\"result\":1,\"length\":3,"
               "\"payload\":\"aabbcc\"}",
               "{\"command\":\"read\",\"address\":96,\"cmd\":16,\"result\":1,\"length\":3,"
               "\"payload\":\"aabbcc\"}"}},
             {replies, "send 0x60 0x20 0x01 0x02", 0, {"sent 2 data bytes"}},
             {replies, "read 0x60 0x14", 4, {"h8cmd: the send-then-read call answered 0"}},
             {replies, "send 0x61 0x20", 4, {"h8cmd: the send-with-data call answered 0"}},
             {replies, "read 0x100 0x10", 2, {}},
             {replies, "send 0x60 0x20 0x01 0x1FF", 2, {}},
             {replies, "read sixty 0x10", 2, {}},
             {replies, "read 0x60", 2, {}},
             {replies, "poke", 2, {}},
             {replies, tooMany, 2, {}},
             {replies, "--dll Z:\\nowhere\\ZELH8w.dll status", 1, {}},
             {"open_fail=6", "status", 3, {"ZELH8w.dll: not loaded"}},
             {"open_fail=6", "read 0x60 0x10", 3, {}}});
  std::string usage;
  SetScript("");
  Run("\"" + ProgramFolder() + "h8cmd.exe\" read 0x60", &usage);
  const Lines lines = SplitLines(usage);
  CHECK(!lines.empty() && lines[0] == "h8cmd: read needs ADDR and CMD");
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = text ? text : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

void Trace() {
  CHECK(DriverReady());
  const std::string h8cmd = "\"" + ProgramFolder() + "h8cmd.exe\" --dll \"" + ProgramFolder() +
                            "trace\\ZELH8w.dll\" ";
  const char* open = "LM78OpenDevice: The LM78 device is open";
  CheckRuns("h8trace.exe",
            {{"", h8cmd + "send 0x60 0x10 1 2", 0,
              {open, "H8SendCommandWData: in the function",
               "H8SendCommandWData: past waitforsingobject and starting processing",
               "H8SendCommandWData: The read data is [1]",
               "H8SendCommandWData: The read data is [2]",
               "H8SendCommandWData: The remaining check sum for the data is [ed]",
               "sent 2 data bytes"}}});
  // One failed status read (access denied), then a wake frame and a good read.
  CHECK(ConfigureDriver(0x40, 0x40, 0, 0xC0000022u, 1));
  const std::string message = "SIOLM78ReadByte: " + SystemMessage(ERROR_ACCESS_DENIED);
  CheckRuns("h8trace.exe",
            {{"reply.10=aabbcc", h8cmd + "read 0x60 0x10", 0,
              {open, message,
               "SIOLM78ReadByte: Failure for read from address [1076] data [0] with error "
               "number [5]",
               "SIOLM78ReadByte: Success for read from address [1076] data [64]",
               "aa bb cc (3 bytes)"}}});
  CHECK(DriverReady());
}

// --- helper roles ---------------------------------------------------------------------

int HoldLock(DWORD milliseconds) {
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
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
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kKeeperReady);
  if (!lock || !ready) return 2;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string name = argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (name == "hold-lock") return HoldLock(static_cast<DWORD>(std::atoi(arg.c_str())));
  if (name == "read-once") return ReadOnce();
  if (name == "keep-handle") return KeepHandle();
  if (name == "worker") return Worker(std::atoi(arg.c_str()), argc > 3 ? std::atoi(argv[3]) : 1);
  if (name == "driver-start") return StartDriver(arg) ? 0 : 1;
  if (name == "driver-stop") return StopDriver() ? 0 : 1;

  if (name == "load-states") LoadStates(arg);
  else if (name == "frames") Frames();
  else if (name == "bus-failures") BusFailures();
  else if (name == "wake-ready") Wake(0, 0, 0, 1999);
  else if (name == "wake-third") Wake(3, 3, 3900, 8000);
  else if (name == "wake-never") Wake(LM78SIM_NEVER, 20, 40000, 70000);
  else if (name == "lock-timeout") LockTimeout();
  else if (name == "lock-abandoned") LockAbandoned();
  else if (name == "lock-object") LockObject();
  else if (name == "many-processes") ManyProcesses();
  else if (name == "h8cmd") H8cmd();
  else if (name == "trace") Trace();
  else {
    std::printf("unknown case '%s'\n", name.c_str());
    return 2;
  }
  std::printf("%s: %s (%d failed checks)\n", name.c_str(), failures ? "FAIL" : "PASS", failures);
  return failures ? 1 : 0;
}
