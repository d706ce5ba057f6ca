// A soak client: the planned calls, straight into the DLL or through the bridge
// (`h8cmd serve`), each written down with the bus log's numbers around it.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus_log.h"
#include "line_pipe.h"
#include "processes.h"
#include "sim_control.h"
#include "soak_calls.h"
#include "zelh8w_loader.h"

namespace soak {

namespace {

// Handles and memory are compared from the first call after these that answered 1, once
// the first calls have made whatever a process makes once.
constexpr std::uint32_t kWarmUpCalls = 20;
constexpr std::uint8_t kAddress = 0x60;
constexpr std::uint8_t kSentinel = 0xEE;
constexpr std::int32_t kCountSentinel = -77;

void SetClientId(std::uint32_t id) {
  SetEnvironmentVariableA("ZELH8SIM_CLIENT", std::to_string(id).c_str());
}

struct Direct {
  zelh8w::Library dll;
  bool Start() {
    dll = zelh8w::Load("ZELH8w.dll");
    return dll.Complete() && dll.loaded() == 1;
  }
  std::uint32_t BusPid() const { return GetCurrentProcessId(); }
  void Call(const CallPlan& plan, CallRecord* record) {
    if (plan.op == kSend) {
      record->result = dll.send(kAddress, plan.command, plan.data, plan.count);
      return;
    }
    std::uint8_t buffer[126 + 32];
    std::memset(buffer, kSentinel, sizeof buffer);
    std::int32_t count = kCountSentinel;
    record->result = dll.read(kAddress, plan.command, buffer, &count);
    bool clean = count == kCountSentinel;
    for (std::uint8_t byte : buffer) clean = clean && byte == kSentinel;
    record->untouched = clean;
    record->count = count;
    if (record->result == 1 && count >= 0 && count <= 126) {
      std::memcpy(record->bytes, buffer, static_cast<std::size_t>(count));
      for (std::size_t i = static_cast<std::size_t>(count); i < sizeof buffer; ++i)
        record->spilled |= buffer[i] != kSentinel;
    }
  }
  void Stop() { zelh8w::Unload(&dll); }
};

// A 64-bit client of the twin. The bus log shows the twin's helper, which the fault mode
// may end in mid-call: the twin starts another at the next call, under the next client
// number (the helper takes this process's environment).
struct Twin : Direct {
  std::uint32_t client;
  std::uint32_t restarts = 0;
  HANDLE helper = nullptr;
  std::uint32_t helperPid = 0;
  explicit Twin(std::uint32_t id) : client(id) {}
  bool Start() {
    SetClientId(client * kClientStep + restarts);
    return Direct::Start();
  }
  std::uint32_t BusPid() const { return helperPid; }
  void FindHelper() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
      if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
      helper = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
      if (helper) helperPid = entry.th32ProcessID;
      break;
    }
    CloseHandle(snapshot);
  }
  void Call(const CallPlan& plan, CallRecord* record) {
    if (helper && WaitForSingleObject(helper, 0) == WAIT_OBJECT_0) {
      CloseHandle(helper);
      helper = nullptr;
      helperPid = 0;
    }
    // A helper that this call starts takes a number of its own, so that its faults are
    // not its predecessor's again.
    if (!helper) SetClientId(client * kClientStep + ++restarts);
    Direct::Call(plan, record);
    if (helper) return;
    FindHelper();
    record->newBusPid = helperPid;
  }
  void Stop() {
    if (helper) CloseHandle(helper);
    Direct::Stop();
  }
};

// Through the bridge. A bridge that dies (the fault mode ends it in mid-request) is
// started again under the next client number.
struct Bridged {
  std::uint32_t client;
  std::uint32_t restarts = 0;
  linepipe::Child child;
  explicit Bridged(std::uint32_t id) : client(id) {}
  bool Start() {
    SetClientId(client * kClientStep + restarts);
    const std::string command = "\"" + proc::ProgramFolder() + "h8cmd.exe\" serve";
    return linepipe::Start(command, &child);
  }
  std::uint32_t BusPid() const { return GetProcessId(child.process); }
  void Call(const CallPlan& plan, CallRecord* record) {
    std::string request = std::string("{\"op\":\"") + (plan.op == kSend ? "send" : "read") +
                          "\",\"address\":" + std::to_string(kAddress) +
                          ",\"command\":" + std::to_string(plan.command);
    if (plan.op == kSend) {
      request += ",\"data\":[";
      for (std::int32_t i = 0; i < plan.count; ++i)
        request += (i ? "," : "") + std::to_string(plan.data[i]);
      request += "]";
    }
    request += "}";
    std::string reply;
    record->untouched = 1;
    if (!linepipe::Ask(&child, request, &reply)) {
      record->result = kNoAnswer;
      linepipe::Stop(&child);
      ++restarts;
      Start();
      return;
    }
    record->result = reply.find("\"ok\":true") != std::string::npos;
    const std::size_t data = reply.find("\"data\":[");
    if (record->result != 1 || plan.op != kRead || data == std::string::npos) return;
    const char* at = reply.c_str() + data + 8;
    record->count = 0;
    while (*at && *at != ']' && record->count < 256) {
      char* end = nullptr;
      record->bytes[record->count++] = static_cast<std::uint8_t>(std::strtoul(at, &end, 10));
      at = *end == ',' ? end + 1 : end;
    }
  }
  void Stop() {
    if (child.process) linepipe::Stop(&child);
  }
};

template <typename Route>
int Run(Route& route, std::uint32_t client, std::uint32_t first, std::uint32_t calls,
        std::uint64_t untilMs, std::uint64_t seed, HANDLE file) {
  if (!route.Start()) return 3;
  sim::BusLog* log = simctl::BusLog();
  DWORD handles = 0;
  std::uint64_t memory = 0;
  std::uint32_t made = 0;
  // The first count is taken just after a call that answered 1: then the twin's helper
  // (or the bridge) is up with all its handles, where after a call cut by a kill it is
  // gone until the next call. Counted after such a call, a helper started again later
  // would look like a leak of its handles.
  bool counted = false, answered = false;
  for (std::uint32_t call = first; call < first + calls && proc::NowMs() < untilMs; ++call) {
    if (made++ >= kWarmUpCalls && answered && !counted) {
      handles = proc::HandleCount();
      memory = proc::AddressSpaceInUse();
      counted = true;
    }
    const CallPlan plan = PlanCall(seed, client, call);
    CallRecord record{};
    record.call = call;
    record.busPid = route.BusPid();
    record.op = plan.op;
    record.command = plan.command;
    record.dataCount = plan.count;
    if (plan.op == kSend) std::memcpy(record.bytes, plan.data, static_cast<std::size_t>(plan.count));
    record.seqBefore = log->next;
    record.startTicks = Ticks();
    route.Call(plan, &record);
    record.endTicks = Ticks();
    answered = record.result == 1;
    record.seqAfter = log->next;
    DWORD written = 0;
    WriteFile(file, &record, sizeof record, &written, nullptr);
  }
  CallRecord end{};
  end.op = kEnd;
  end.busPid = route.BusPid();
  if (counted) {
    end.dataCount = static_cast<std::int32_t>(proc::HandleCount()) - static_cast<std::int32_t>(handles);
    end.count = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(proc::AddressSpaceInUse()) - static_cast<std::int64_t>(memory)) / 1024);
  }
  route.Stop();
  DWORD written = 0;
  WriteFile(file, &end, sizeof end, &written, nullptr);
  return 0;
}

}  // namespace

int RunClient(Route route, std::uint32_t client, std::uint32_t generation, std::uint32_t first,
              std::uint32_t calls, std::uint64_t untilMs, std::uint64_t seed,
              const std::string& recordFile) {
  HANDLE file = CreateFileA(recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  int code = 0;
  if (route == Route::kDirect) {
    SetClientId(client * kClientStep + generation);
    Direct direct;
    code = Run(direct, client, first, calls, untilMs, seed, file);
  } else if (route == Route::kTwin) {
    Twin twin(client);
    code = Run(twin, client, first, calls, untilMs, seed, file);
  } else {
    Bridged bridged(client);
    code = Run(bridged, client, first, calls, untilMs, seed, file);
  }
  CloseHandle(file);
  return code;
}

}  // namespace soak
