#include "sim_control.h"

#include <cstring>

namespace simctl {

namespace {

constexpr char kServiceName[] = "ZELH8simLM78";
HANDLE logMapping = nullptr;
sim::BusLog* busLog = nullptr;

HANDLE OpenSimDevice() {
  return CreateFileA("\\\\.\\LM78", GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool WaitServiceState(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 200; ++i) {
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == state) return true;
    Sleep(25);
  }
  return false;
}

}  // namespace

void SetScript(const std::string& script) {
  SetEnvironmentVariableA("ZELH8SIM_SCRIPT", script.c_str());
}

sim::BusLog* BusLog() {
  if (busLog == nullptr) busLog = sim::OpenBusLog(&logMapping);
  return busLog;
}

void ResetBusLog() {
  sim::BusLog* log = BusLog();
  log->next = 0;
  std::memset(&log->controller, 0, sizeof log->controller);
  for (auto& entry : log->entries) entry.seq = 0;
}

LONG LastSeq() { return BusLog()->next; }

std::vector<Entry> EntriesAfter(LONG after) {
  std::vector<Entry> entries;
  sim::BusLog* log = BusLog();
  const LONG last = log->next;
  for (LONG seq = after + 1; seq <= last; ++seq) {
    const sim::BusEntry& raw = log->entries[(seq - 1) % sim::kBusLogCapacity];
    for (int spin = 0; raw.seq != seq && spin < 1000; ++spin) Sleep(1);
    Entry entry{seq, raw.pid, raw.tid, raw.call, raw.address, raw.count, raw.result,
                raw.startTicks, raw.endTicks, {}};
    const bool hasBytes = raw.call == sim::kCallSend || (raw.call == sim::kCallReceive && raw.result == 0);
    if (hasBytes) {
      const std::size_t n = raw.count > sim::kMaxLoggedBytes ? sim::kMaxLoggedBytes : raw.count;
      entry.bytes.assign(raw.bytes, raw.bytes + n);
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string Describe(const Entry& entry) {
  char text[32];
  std::string line;
  if (entry.call == sim::kCallOpen) {
    line = "O";
  } else if (entry.call == sim::kCallSend) {
    std::snprintf(text, sizeof text, "S %02x", entry.address);
    line = text;
    for (std::uint8_t byte : entry.bytes) {
      std::snprintf(text, sizeof text, " %02x", byte);
      line += text;
    }
  } else {
    std::snprintf(text, sizeof text, "R %02x %u", entry.address, entry.count);
    line = text;
    if (!entry.bytes.empty()) line += " ->";
    for (std::uint8_t byte : entry.bytes) {
      std::snprintf(text, sizeof text, " %02x", byte);
      line += text;
    }
  }
  if (entry.result != 0) line += " !";
  return line;
}

std::vector<std::string> Describe(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  for (const auto& entry : entries) lines.push_back(Describe(entry));
  return lines;
}

namespace {

struct Party {
  int phase = 0;
  std::uint32_t left = 0;
  std::uint8_t command = 0;
  int receivesDue = 0;
  bool Idle() const { return phase == 0 && receivesDue == 0; }
};

}  // namespace

BusAnalysis AnalyseBus(const std::vector<Entry>& entries, bool (*expectsReply)(std::uint8_t)) {
  BusAnalysis analysis;
  std::vector<std::pair<std::uint64_t, Party>> parties;
  auto find = [&](std::uint64_t caller) -> Party& {
    for (auto& party : parties)
      if (party.first == caller) return party.second;
    parties.push_back({caller, Party{}});
    return parties.back().second;
  };
  std::uint64_t previous = 0;
  for (const Entry& entry : entries) {
    if (entry.call == sim::kCallOpen) continue;
    const std::uint64_t caller = (static_cast<std::uint64_t>(entry.pid) << 32) | entry.tid;
    if (previous != 0 && previous != caller) {
      ++analysis.handOvers;
      if (!find(previous).Idle()) ++analysis.interleaved;
    }
    previous = caller;
    Party& party = find(caller);
    if (entry.call == sim::kCallReceive) {
      if (party.receivesDue > 0) --party.receivesDue;
      if (entry.result != 0) party.receivesDue = 0;  // the reader stops at a failed receive
      continue;
    }
    for (std::uint8_t byte : entry.bytes) {
      switch (party.phase) {
        case 0:
          party.left = byte > 2 ? byte - 2u : 0u;
          party.phase = 1;
          break;
        case 1:
          party.command = byte;
          party.phase = party.left ? 2 : 3;
          break;
        case 2:
          if (--party.left == 0) party.phase = 3;
          break;
        default:
          party.phase = 0;
          ++analysis.frames;
          if (expectsReply(party.command)) party.receivesDue = 2;
      }
    }
  }
  return analysis;
}

bool ConfigureDriver(std::uint32_t before, std::uint32_t after, std::uint32_t wakesNeeded,
                     std::uint32_t failStatus, std::uint32_t failCount) {
  HANDLE device = OpenSimDevice();
  if (device == INVALID_HANDLE_VALUE) return false;
  Lm78SimConfig config{before, after, wakesNeeded, failStatus, failCount};
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, LM78SIM_IOCTL_CONFIGURE, &config, sizeof config,
                                  nullptr, 0, &returned, nullptr);
  CloseHandle(device);
  return ok != FALSE;
}

bool DriverReady() { return ConfigureDriver(0x40, 0x40, 0); }

Lm78SimCounters DriverCounters() {
  Lm78SimCounters counters{};
  HANDLE device = OpenSimDevice();
  if (device == INVALID_HANDLE_VALUE) return counters;
  DWORD returned = 0;
  DeviceIoControl(device, LM78SIM_IOCTL_QUERY, nullptr, 0, &counters, sizeof counters,
                  &returned, nullptr);
  CloseHandle(device);
  return counters;
}

bool StartDriver(const std::string& sysPath) {
  std::string path = sysPath;
  if (!path.empty() && path[0] == '/') {  // a host path: Wine shows the host's root as Z:
    for (char& c : path)
      if (c == '/') c = '\\';
    path = "Z:" + path;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  if (!service) {
    service = CreateServiceA(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                             path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                         path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  bool running = false;
  if (service) {
    if (!StartServiceA(service, 0, nullptr) &&
        GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
      std::printf("StartServiceA: error %lu\n", GetLastError());
    }
    running = WaitServiceState(service, SERVICE_RUNNING);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

bool StopDriver() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  bool stopped = false;
  if (service) {
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    stopped = WaitServiceState(service, SERVICE_STOPPED);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return stopped;
}

HANDLE Spawn(const std::string& arguments) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = std::string("\"") + self + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    std::printf("CreateProcessA(%s): error %lu\n", command.c_str(), GetLastError());
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

DWORD Run(const std::string& commandLine, std::string* output, DWORD timeoutMs) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return 0xDEAD;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return 0xDEAD;
  }
  CloseHandle(info.hThread);
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    if (output) output->append(chunk, got);
  CloseHandle(readEnd);
  return WaitExit(info.hProcess, timeoutMs);
}

std::string ProgramFolder() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

DWORD WaitExit(HANDLE process, DWORD timeoutMs) {
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

HANDLE NamedEvent(const char* name) { return CreateEventA(nullptr, TRUE, FALSE, name); }

std::vector<std::string> SplitLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::uint64_t NowMs() { return GetTickCount64(); }

void PrintLines(const char* title, const std::vector<std::string>& lines) {
  std::printf("%s:\n", title);
  for (const auto& line : lines) std::printf("  %s\n", line.c_str());
}

}  // namespace simctl
