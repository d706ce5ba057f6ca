// End to end in the 64-bit prefix: the 32-bit library beside x86-64 processes that use the
// same command lock (bin\x64\lock_peer.exe) or its bridge (bin\x64\bridge_client.exe).
// Each case is one CTest entry:
//   e2e_wow64.exe CASE           exit code 0 when every check held
//   e2e_wow64.exe driver-ready   for outside tests: the stand-in driver answers at once
//   e2e_wow64.exe bus-log        for outside tests: the shared bus log, one call a line
//   e2e_wow64.exe last-errors [held]  for the twin's cases: the 32-bit DLL's results and
//                                last errors in last_error_steps.h, one call a line
#include <iterator>

#include "harness.h"
#include "last_error_steps.h"

using namespace e2e;
using namespace simctl;
using namespace proc;

namespace {

constexpr char kPeerReady[] = "ZELH8sim_peer64_ready";
constexpr char kPeerWaiting[] = "ZELH8sim_peer64_waiting";
constexpr char kPeerIn[] = "ZELH8sim_peer64_in";

const Lines kSendFrame = {"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"};
const Lines kReadFrames = {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05",
                           "R 60 5 -> 10 aa bb cc bf"};

// Starts the x86-64 peer with `arguments`; null when it did not start.
HANDLE StartPeer(const std::string& arguments) {
  std::string command = "\"" + ProgramFolder() + "x64\\lock_peer.exe\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::printf("FAIL: CreateProcessA(%s): error %lu\n", command.c_str(), GetLastError());
    ++failures;
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

HANDLE FreshEvent(const char* name) {
  HANDLE event = NamedEvent(name);
  ResetEvent(event);
  return event;
}

// One call of the 32-bit library after the 64-bit peer took the lock, timed from the
// moment the peer held it (or died holding it).
struct Step {
  bool read;  // send-then-read of 0x10, else send-with-data of 0x20 [01 02]
  std::int32_t result;
  std::uint64_t minMs, maxMs;
  const Lines* bus;
};
struct PeerCase {
  const char* what;
  const char* peer;  // lock_peer.exe arguments
  bool kill;         // the peer dies holding the lock before the first step
  std::vector<Step> steps;
};

const Lines kNothing;

void RunPeerCase(const PeerCase& c) {
  std::printf("-- %s\n", c.what);
  SetScript("reply.10=aabbcc");
  CHECK(SetDriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  // Our own handle keeps the lock object alive when the peer dies, so that its death is
  // seen as abandonment rather than as a fresh object.
  HANDLE keep = CreateMutexA(nullptr, FALSE, kLockName);
  HANDLE ready = FreshEvent(kPeerReady);
  HANDLE peer = StartPeer(c.peer);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 20000));
  if (c.kill && peer) {
    Kill(peer);
    peer = nullptr;
  }
  const std::uint64_t start = NowMs();
  for (const Step& step : c.steps) {
    const LONG mark = LastSeq();
    Caller caller;
    const std::uint8_t data[] = {0x01, 0x02};
    const std::int32_t result = step.read
        ? library.read(0x60, 0x10, caller.buffer, &caller.count)
        : library.send(0x60, 0x20, data, 2);
    const std::uint64_t elapsed = NowMs() - start;
    std::printf("%s answered %d after %llu ms\n", step.read ? "send-then-read" : "send-with-data",
                result, static_cast<unsigned long long>(elapsed));
    CHECK_EQ(step.result, result);
    CHECK(elapsed >= step.minMs && elapsed <= step.maxMs);
    CheckLines(*step.bus, BusSince(mark), "bus traffic of the call");
    if (step.read)
      CHECK(result ? caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}) : caller.Untouched());
  }
  if (peer) CHECK_EQ(0, WaitExit(peer, 20000));
  CloseHandle(ready);
  CloseHandle(keep);
  Unload(library);
}

void PeerHoldsLock() {
  RunPeerCase({"a 64-bit holder for 13 s", "hold 13000", false,
               {{true, 0, 9900, 11500, &kNothing}, {false, 1, 12900, 20000, &kSendFrame}}});
}

void PeerDiesHoldingLock() {
  // The read that meets the abandoned lock gives it back and answers 0; the next is normal.
  RunPeerCase({"64-bit holder killed, then reads", "hold 0", true,
               {{true, 0, 0, 2000, &kNothing}, {true, 1, 0, 4000, &kReadFrames}}});
  // Send-with-data goes on after an abandoned wait.
  RunPeerCase({"64-bit holder killed, then a send", "hold 0", true,
               {{false, 1, 0, 2000, &kSendFrame}}});
}

struct SlowRead {
  Library* library;
  Caller caller;
  std::int32_t result = -1;
};

DWORD WINAPI ReadOnThread(void* argument) {
  auto* read = static_cast<SlowRead*>(argument);
  read->result = read->library->read(0x60, 0x10, read->caller.buffer, &read->caller.count);
  return 0;
}

// While the library is in a transaction (a wake-up that takes two wake frames), a 64-bit
// process waiting on the lock stays out; it gets in once the reply has been read.
void PeerKeptOut() {
  SetScript("reply.10=aabbcc");
  CHECK(ConfigureDriver(0x00, 0x40, 2));
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  HANDLE waiting = FreshEvent(kPeerWaiting);
  HANDLE in = FreshEvent(kPeerIn);
  SlowRead read{&library, {}, -1};
  HANDLE thread = CreateThread(nullptr, 0, ReadOnThread, &read, 0, nullptr);
  CHECK(WaitFor(WakeFrameSeen, 20000));
  HANDLE peer = StartPeer("wait");
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiting, 20000));
  const std::uint64_t waitFrom = NowMs();
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(in, 30000));
  const std::uint64_t keptOut = NowMs() - waitFrom;
  // All of the transaction was on the bus before the peer got the lock.
  const Lines atEntry = BusSince(0);
  std::printf("64-bit peer kept out for %llu ms; the bus when it got in:\n",
              static_cast<unsigned long long>(keptOut));
  PrintLines("bus", atEntry);
  CHECK(atEntry.size() >= kReadFrames.size());
  if (atEntry.size() >= kReadFrames.size())
    CheckLines(kReadFrames, Lines(atEntry.end() - kReadFrames.size(), atEntry.end()),
               "the transaction ended before the peer got in");
  CHECK(keptOut >= 500);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
  CloseHandle(thread);
  CHECK_EQ(1, read.result);
  CHECK_EQ(2, DriverCounters().wakesSeen);
  CHECK_EQ(0, WaitExit(peer, 20000));
  CloseHandle(waiting);
  CloseHandle(in);
  Unload(library);
  CHECK(SetDriverReady());
}

// A command line argument that reaches the program as `text` (no backslashes in ours).
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}

// The x86-64 bridge client against the 32-bit bridge (h8cmd serve): each reply, and the
// frames that its requests put on the bus.
void BridgeFrom64BitClient() {
  SetScript("reply.10=aabbcc");
  CHECK(SetDriverReady());
  ResetBusLog();
  struct Exchange {
    const char* request;
    const char* reply;  // the whole line, or how it begins when `whole` is false
    bool whole;
  };
  const Exchange exchanges[] = {
      {R"({"id":1,"op":"status"})", R"({"id":1,"ok":true,"loaded":true})", true},
      {R"({"id":2,"op":"send","address":96,"command":32,"data":[1,2]})", R"({"id":2,"ok":true})",
       true},
      {R"({"id":"x","op":"read","address":96,"command":16})",
       R"({"id":"x","ok":true,"data":[170,187,204],"length":3,"payload":"aabbcc"})", true},
      {R"({"id":4,"op":"read","address":96,"command":20})",
       R"({"id":4,"ok":false,"error":"call-failed",)", false},
      {R"({"op":"read","address":256,"command":16})", R"({"ok":false,"error":"bad-request",)",
       false},
      {"not json", R"({"id":null,"ok":false,"error":"bad-json",)", false},
  };
  std::string command = Quoted(ProgramFolder() + "x64\\bridge_client.exe") + " " +
                        Quoted(ProgramFolder() + "h8cmd.exe");
  for (const Exchange& e : exchanges) command += " " + Quoted(e.request);
  std::string output;
  CHECK_EQ(0, Run(command, &output));
  const Lines lines = SplitLines(output);
  PrintLines("the 64-bit client's replies", lines);
  const std::size_t n = sizeof exchanges / sizeof exchanges[0];
  CHECK_EQ(n + 1, lines.size());
  for (std::size_t i = 0; i < n && i < lines.size(); ++i) {
    const std::string& want = exchanges[i].reply;
    const bool match = exchanges[i].whole ? lines[i] == want : lines[i].rfind(want, 0) == 0;
    if (!match) std::printf("FAIL: reply %zu: expected %s%s\n", i + 1, want.c_str(),
                            exchanges[i].whole ? "" : "...");
    CHECK(match);
  }
  if (lines.size() == n + 1) CHECK(lines[n] == "bridge exit code 0");
  Lines bus = {"O"};
  bus.insert(bus.end(), kSendFrame.begin(), kSendFrame.end());
  bus.insert(bus.end(), kReadFrames.begin(), kReadFrames.end());
  bus.insert(bus.end(), {"S 60 02", "S 60 14", "S 60 ec", "R 60 1 !"});
  CheckLines(bus, BusSince(0), "the frames of the bridged requests");
}

constexpr Case kCases[] = {
#define E2E_WOW64_CASE(name, group, function) {name, function},
#include "e2e_wow64_cases.h"
#undef E2E_WOW64_CASE
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string name = argc > 1 ? argv[1] : "";
  if (name == "driver-ready") return SetDriverReady() ? 0 : 1;
  if (name == "last-errors") {
    Library library = zelh8w::Load("ZELH8w.dll");
    if (!library.Complete()) return 1;
    std::printf("%s", laststeps::Run(library, argc > 2 && std::string(argv[2]) == "held").c_str());
    zelh8w::Unload(&library);
    return 0;
  }
  if (name == "bus-log") {
    for (const std::string& line : BusSince(0)) std::printf("%s\n", line.c_str());
    return 0;
  }
  return RunCase(kCases, std::size(kCases), name);
}
