#include "runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "oracle.h"
#include "processes.h"
#include "sim_control.h"

namespace soak {

namespace {

constexpr double kHoldMs = 11000;        // past the readers' 10 s lock limit
constexpr double kMarginMs = 5000;
// The slow faults, per million: held transfers per I2C call; refused status reads and
// busy controllers per status read. Each costs seconds of everyone's time.
constexpr std::uint32_t kHoldsPerMillion = 60;
constexpr std::uint32_t kStatusFaultsPerMillion = 300;
constexpr std::uint32_t kBusyReadsMost = 3;
// Kills come with the other faults, one for this many: each costs a process start.
constexpr long kFaultsPerKill = 25;

// Copies the bus log out while the run goes on: it is a ring and would wrap.
struct Drain {
  std::vector<simctl::Entry> entries;
  std::mutex lock;
  std::atomic<bool> stop{false};
  std::thread thread;
  LONG last = 0;
  void Step() {
    std::vector<simctl::Entry> more = simctl::EntriesAfter(last);
    std::lock_guard<std::mutex> hold(lock);
    for (auto& e : more) entries.push_back(std::move(e));
    if (!entries.empty()) last = entries.back().seq;
  }
  void Start() {
    thread = std::thread([this] {
      while (!stop) {
        Step();
        Sleep(20);
      }
      Step();
    });
  }
  void Finish() {
    stop = true;
    thread.join();
  }
  long long Faults() {
    std::lock_guard<std::mutex> hold(lock);
    long long n = 0;
    for (const auto& e : entries) n += e.fault != 0;
    return n;
  }
};

struct Client {
  std::string name, route, file;
  std::uint32_t index;
  std::uint32_t generation = 0;
  HANDLE process = nullptr;
  bool done = false;
};

std::string FaultScript(const Settings& s, double ratePercent) {
  std::string script = ReplyScript() + "fault_seed=" + std::to_string(s.seed) +
                       ";fault_rate=" + std::to_string(static_cast<long>(ratePercent * 10000)) +
                       ";kill_rate=" + std::to_string(static_cast<long>(ratePercent * 10000 / kFaultsPerKill));
  if (s.slow)
    script += ";hold_rate=" + std::to_string(kHoldsPerMillion) +
              ";hold_ms=" + std::to_string(static_cast<long>(kHoldMs)) + ";status_faults=1";
  return script;
}

long CountRecords(const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<long>(data.nFileSizeLow / sizeof(CallRecord));
}

// Starts `program` with `arguments`; its process handle, or null.
HANDLE StartProgram(const std::string& program, const std::string& arguments) {
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::printf("cannot start %s: error %lu\n", program.c_str(), GetLastError());
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

bool Spawn(Client& c, const Settings& s, std::uint64_t untilMs, std::uint32_t callsLeft,
           std::uint32_t first) {
  // 64-bit clients are the same program built for x86-64, beside the twin.
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string program =
      c.route == "twin" ? proc::ProgramFolder() + "x64\\h8soak.exe" : std::string(self);
  c.process = StartProgram(program, "client " + c.route + " " + std::to_string(c.index) + " " +
                          std::to_string(c.generation) + " " + std::to_string(first) + " " +
                          std::to_string(callsLeft) + " " + std::to_string(untilMs) + " " +
                          std::to_string(s.seed) + " \"" + c.file + "\"");
  return c.process != nullptr;
}

void PrintRow(const char* label, const Tally& t, double seconds) {
  long long faults = 0;
  for (int k = 1; k < sim::kFaultKinds; ++k) faults += t.faults[k];
  std::printf("%-8s %7lld %7.0f %6lld %8lld %6lld %6lld %6lld %6lld %5lld %5lld %5lld %5lld %6lld "
              "%8.0f/%-6.0f %6.0f %4lld %6lld %7lld\n",
              label, t.calls, seconds ? t.calls / seconds : 0.0, faults, t.detected, t.leftMidFrame,
              t.timedOut, t.abandoned, t.kills + t.killedMidRequest, t.acceptedSumKept,
              t.acceptedTwoByte, t.acceptedMismatch, t.acceptedOtherFrame, t.harmless,
              t.longestReadMs, t.longestReadBoundMs, t.longestSendGapMs, t.handleGrowth,
              t.memoryGrowthKiB, t.defects);
}

void PrintHeader() {
  std::printf("%-8s %7s %7s %6s %8s %6s %6s %6s %6s %5s %5s %5s %5s %6s %15s %6s %4s %6s %7s\n",
              "rate", "calls", "calls/s", "faults", "detected", "after", "t-out", "aband", "kills",
              "sumk", "2byte", "mism", "other", "harml", "read ms/bound", "gap ms", "hnd",
              "memKiB", "defects");
}

void PrintFaults(const Tally& t) {
  std::printf("faults by kind:");
  for (int k = 1; k < sim::kFaultKinds; ++k)
    if (t.faults[k]) std::printf(" %s %lld;", FaultName(k), t.faults[k]);
  std::printf("\n");
}

// One rate: the clients from start to end, then the verdict.
Tally RunRate(const Settings& s, double ratePercent, double budgetMs, int phase,
              std::vector<std::string>* report, double* seconds) {
  simctl::SetScript(FaultScript(s, ratePercent));
  simctl::SetDriverReady();
  simctl::ConfigureDriverFaults(s.seed, s.slow ? kStatusFaultsPerMillion : 0,
                                s.slow ? kStatusFaultsPerMillion : 0, kBusyReadsMost);
  simctl::ResetBusLog();
  Drain drain;
  drain.Start();
  const std::uint64_t start = proc::NowMs();
  const std::uint64_t until = budgetMs > 0 ? start + static_cast<std::uint64_t>(budgetMs) : ~0ull >> 1;
  std::vector<Client> clients;
  for (int i = 0; i < s.processes + s.bridges + s.twins; ++i) {
    Client c;
    c.index = static_cast<std::uint32_t>(i);
    c.route = i < s.processes ? "direct" : i < s.processes + s.bridges ? "bridge" : "twin";
    c.name = c.route.substr(0, 1) + std::to_string(i);
    c.file = s.folder + "\\p" + std::to_string(phase) + "-" + c.name + ".rec";
    DeleteFileA(c.file.c_str());
    clients.push_back(c);
  }
  for (auto& c : clients)
    if (!Spawn(c, s, until, s.calls, 0)) c.done = true;
  std::uint64_t lastProgress = start;
  long long clientDefects = 0;
  for (;;) {
    std::vector<HANDLE> running;
    std::vector<Client*> owners;
    for (auto& c : clients)
      if (!c.done) {
        running.push_back(c.process);
        owners.push_back(&c);
      }
    if (running.empty()) break;
    const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(),
                                               FALSE, 1000);
    if (proc::NowMs() - lastProgress >= 10000) {
      lastProgress = proc::NowMs();
      long calls = 0;
      for (auto& c : clients) calls += CountRecords(c.file);
      std::printf("soak: rate %.2f%%: %.0f s, %ld calls, %lld faults\n", ratePercent,
                  (lastProgress - start) / 1000.0, calls, drain.Faults());
      std::fflush(stdout);
    }
    if (which >= WAIT_OBJECT_0 + running.size()) continue;
    Client& c = *owners[which - WAIT_OBJECT_0];
    DWORD code = 0;
    GetExitCodeProcess(c.process, &code);
    CloseHandle(c.process);
    c.process = nullptr;
    if (code == sim::kKilledExitCode) {
      ++c.generation;
      // The killed call has no record: the next generation goes on after it.
      const std::uint32_t first = static_cast<std::uint32_t>(CountRecords(c.file)) + c.generation;
      if (first < s.calls && proc::NowMs() < until && Spawn(c, s, until, s.calls - first, first))
        continue;
    } else if (code != 0) {
      report->push_back("DEFECT: client " + c.name + " ended with code " + std::to_string(code));
      ++clientDefects;
    }
    c.done = true;
  }
  drain.Finish();
  *seconds = (proc::NowMs() - start) / 1000.0;
  std::vector<ClientRun> runs;
  for (auto& c : clients) runs.push_back({c.name, c.index, ReadRecords(c.file), c.generation});
  ClientOfPid tags;
  const sim::BusLog* log = simctl::BusLog();
  const LONG handed = log->clientTags;
  const LONG made = std::min<LONG>(handed, static_cast<LONG>(sim::kClientTags));
  for (LONG i = 0; i < made; ++i)
    if (log->tags[i].pid)
      tags[static_cast<std::uint32_t>(log->tags[i].pid)][log->tags[i].since] =
          log->tags[i].client / kClientStep;
  Tally tally = Check(drain.entries, tags, runs, {kHoldMs, kMarginMs}, report);
  tally.defects += clientDefects;
  return tally;
}

}  // namespace

int RunSoak(const Settings& s) {
  CreateDirectoryA(s.folder.c_str(), nullptr);
  std::printf("soak: seed %llu, %d 32-bit clients, %d bridge clients, %d 64-bit twin clients, "
              "%s calls each per rate, %s faults%s\n",
              static_cast<unsigned long long>(s.seed), s.processes, s.bridges, s.twins,
              s.calls == 0xFFFFFFFFu ? "any number of" : std::to_string(s.calls).c_str(),
              s.slow ? "all" : "quick", s.minutes > 0 ? ", timed" : "");
  std::fflush(stdout);
  std::vector<std::string> report;
  std::vector<std::pair<double, Tally>> rows;
  std::vector<double> seconds;
  const double budget = s.minutes * 60000.0 / static_cast<double>(s.ratesPercent.size());
  int phase = 0;
  for (double rate : s.ratesPercent) {
    double took = 0;
    rows.push_back({rate, RunRate(s, rate, budget, phase++, &report, &took)});
    seconds.push_back(took);
  }
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  PrintHeader();
  Tally total;
  double allSeconds = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "%.2f%%", rows[i].first);
    PrintRow(label, rows[i].second, seconds[i]);
    total.Add(rows[i].second);
    allSeconds += seconds[i];
  }
  PrintRow("all", total, allSeconds);
  PrintFaults(total);
  std::printf("calls by route: 32-bit %lld, bridge %lld, 64-bit twin %lld; reads %lld (%lld answered 1), "
              "sends %lld (%lld answered 1); without bus traffic %lld\n",
              total.direct, total.bridged, total.twin, total.reads, total.readsOk, total.sends,
              total.sendsOk, total.withoutTraffic);
  std::printf("longest: read %.0f ms against its bound %.0f ms; send %.0f ms, with at most %.0f ms "
              "of bus silence while it waited (bound %.0f ms)\n",
              total.longestReadMs, total.longestReadBoundMs, total.longestSendMs,
              total.longestSendGapMs, 2000 + kMarginMs);
  std::printf("soak: %s (%lld defects, %.0f s)\n", total.defects ? "FAIL" : "PASS",
              total.defects, allSeconds);
  return total.defects ? 1 : 0;
}

}  // namespace soak
