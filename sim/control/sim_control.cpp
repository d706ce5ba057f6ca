#include "sim_control.h"

#include <cstdio>
#include <cstring>

#include "frame_reader.h"

namespace simctl {

namespace {

HANDLE logMapping = nullptr;
sim::BusLog* busLog = nullptr;

HANDLE OpenSimDevice() {
  return CreateFileA("\\\\.\\LM78", GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

void SetScript(const std::string& script) {
  // Children get a copy of the environment when they are created, so a script set later does not
  // reach those already running.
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
  // Numbering starts again at 1, in slot 0. An old 1 left there would make EntriesAfter take the
  // stale entry for a new one.
  for (auto& entry : log->entries) entry.seq = 0;
  log->clientTags = 0;
  for (auto& tag : log->tags) tag.pid = 0;
}

LONG LastSeq() { return BusLog()->next; }

std::vector<Entry> EntriesAfter(LONG after) {
  std::vector<Entry> entries;
  sim::BusLog* log = BusLog();
  // Read once, so calls logged during the walk are left for the next one and the loop has a fixed
  // end.
  const LONG last = log->next;
  for (LONG seq = after + 1; seq <= last; ++seq) {
    // Sequence numbers start at 1 and slots at 0, so entry 1 is in slot 0; past the capacity the
    // slots are used again.
    const sim::BusEntry& raw = log->entries[(seq - 1) % sim::kBusLogCapacity];
    // `next` can already count an entry whose slot does not carry its number yet. The wait is
    // limited to 1000 sleeps, so a writer that died halfway cannot hang the reader.
    for (int spin = 0; raw.seq != seq && spin < 1000; ++spin) Sleep(1);
    Entry entry{seq, raw.pid, raw.tid, raw.call, raw.address, raw.count, raw.result,
                raw.startTicks, raw.endTicks, {}};
    entry.fault = raw.fault;
    // A refused send still shows what was offered, but a failed receive has no bytes to show.
    const bool hasBytes = raw.call == sim::kCallSend || (raw.call == sim::kCallReceive && raw.result == 0);
    if (hasBytes) {
      // `count` can exceed what a slot stores; the entry keeps the full count and only the stored
      // bytes.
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
    std::snprintf(text, sizeof text, "S %02lx", static_cast<unsigned long>(entry.address));
    line = text;
    for (std::uint8_t byte : entry.bytes) {
      std::snprintf(text, sizeof text, " %02x", byte);
      line += text;
    }
  } else {
    std::snprintf(text, sizeof text, "R %02lx %u", static_cast<unsigned long>(entry.address),
                  entry.count);
    line = text;
    // A failed receive has no bytes and gets no arrow: "R 60 1 !".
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

// What one caller has under way: a request frame that may span several sends, and the receives
// still to come for its reply.
struct Party {
  sim::FrameReader request{};
  int receivesDue = 0;
  bool Idle() const { return sim::FrameIdle(request) && receivesDue == 0; }
};

}  // namespace

BusAnalysis AnalyseBus(const std::vector<Entry>& entries, bool (*expectsReply)(std::uint8_t)) {
  BusAnalysis analysis;
  std::vector<std::pair<std::uint64_t, Party>> parties;
  auto find = [&](std::uint64_t caller) -> Party& {
    for (auto& party : parties)
      if (party.first == caller) return party.second;
    // Adding a party can move the others, so a reference from `find` must not be used after a
    // later call of it.
    parties.push_back({caller, Party{}});
    return parties.back().second;
  };
  std::uint64_t previous = 0;
  for (const Entry& entry : entries) {
    if (entry.call != sim::kCallSend && entry.call != sim::kCallReceive) continue;
    // Process and thread share one key: pid 5, tid 7 gives 0x500000007. It is never 0, which marks
    // that no call came before.
    const std::uint64_t caller = (static_cast<std::uint64_t>(entry.pid) << 32) | entry.tid;
    if (previous != 0 && previous != caller) {
      ++analysis.handOvers;
      // Only the caller just left is examined, so one interruption counts once. If A stops
      // mid-frame, B sends a whole frame without a reply and A goes on, that is two hand-overs and
      // one interleaving.
      if (!find(previous).Idle()) ++analysis.interleaved;
    }
    previous = caller;
    Party& party = find(caller);
    if (entry.call == sim::kCallReceive) {
      if (party.receivesDue > 0) --party.receivesDue;
      if (entry.result != 0) party.receivesDue = 0;  // the reader stops at a failed receive
      continue;
    }
    if (entry.result != 0) continue;  // refused: the controller took none of it
    for (std::uint8_t byte : entry.bytes) {
      if (sim::FeedFrame(party.request, byte) != sim::FrameStep::kComplete) continue;
      ++analysis.frames;
      // A reply is read in two receives, the length byte and then the rest; until both are seen
      // the caller is not idle.
      if (expectsReply(static_cast<std::uint8_t>(party.request.command))) party.receivesDue = 2;
    }
  }
  return analysis;
}

bool BusLockHeld() { return BusLog()->busOwner != 0; }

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

bool ConfigureDriverFaults(std::uint64_t seed, std::uint32_t refusedPerMillion,
                           std::uint32_t busyPerMillion, std::uint32_t busyReadsMost) {
  HANDLE device = OpenSimDevice();
  if (device == INVALID_HANDLE_VALUE) return false;
  // The seed travels as two halves, low one first: 0x1122334455667788 becomes 0x55667788 and
  // 0x11223344.
  Lm78SimFaults faults{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                       refusedPerMillion, busyPerMillion, busyReadsMost};
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, LM78SIM_IOCTL_FAULTS, &faults, sizeof faults, nullptr,
                                  0, &returned, nullptr);
  CloseHandle(device);
  return ok != FALSE;
}

// The same answer before and after waking, with no wakes needed, makes the status independent of
// wake frames.
bool SetDriverReady() { return ConfigureDriver(0x40, 0x40, 0); }

Lm78SimCounters DriverCounters() {
  // Stays all zero when the device cannot be opened, as when the driver is stopped.
  Lm78SimCounters counters{};
  HANDLE device = OpenSimDevice();
  if (device == INVALID_HANDLE_VALUE) return counters;
  DWORD returned = 0;
  DeviceIoControl(device, LM78SIM_IOCTL_QUERY, nullptr, 0, &counters, sizeof counters,
                  &returned, nullptr);
  CloseHandle(device);
  return counters;
}

}  // namespace simctl
