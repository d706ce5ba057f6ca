#include "oracle.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "frame_reader.h"

namespace soak {

namespace {

// A read's own time: its lock wait, a handshake that never sees the ready bit (20 wake
// rounds of 2 s), and the holds injected into its own transfers.
constexpr double kLockWaitMs = 10000;
constexpr double kHandshakeMs = 20 * 2000;
// The longest silence on the bus while a lock holder works: one pause of its handshake.
constexpr double kHandshakePauseMs = 2000;
// How long after a kill the lock may still be found abandoned by a call that began then.
constexpr double kKillSeenMs = 1000;
// What a client's address space may grow by from its 20th call to its last: the heap's
// own bookkeeping, far below what a leak per call would take over thousands of calls.
constexpr std::int32_t kMemoryGrowthKiB = 256;

bool OnWire(const simctl::Entry& e) {
  return e.call == sim::kCallSend || e.call == sim::kCallReceive;
}

// The bus log by sequence number, with the controller's frame state before each entry.
struct Bus {
  const std::vector<simctl::Entry>& entries;
  const ClientOfPid& clients;
  std::vector<bool> idleBefore;  // the controller waited for a length byte
  std::vector<std::uint64_t> killTicks;
  mutable std::vector<bool> killUsed;  // each kill abandons the lock to one waiter
  LONG first = 0;

  Bus(const std::vector<simctl::Entry>& all, const ClientOfPid& tags) : entries(all), clients(tags) {
    if (!entries.empty()) first = entries.front().seq;
    sim::FrameReader controller{};
    idleBefore.reserve(entries.size());
    for (const auto& e : entries) {
      idleBefore.push_back(sim::FrameIdle(controller));
      if (e.fault == sim::kFaultKilled) killUsed.push_back(false);
      if (e.fault == sim::kFaultKilled) killTicks.push_back(e.endTicks);
      if (e.call != sim::kCallSend || e.result != 0) continue;  // refused: nothing taken
      for (std::uint8_t byte : e.bytes) sim::FeedFrame(controller, byte);
    }
  }
  // Whether `e` is a call of the client `index` made for the call `r`.
  bool Mine(const simctl::Entry& e, const CallRecord& r, std::uint32_t index) const {
    const auto tags = clients.find(e.pid);
    if (tags != clients.end()) {
      auto tag = tags->second.lower_bound(e.seq);  // the first tag from e.seq on
      if (tag != tags->second.begin()) return std::prev(tag)->second == index;
    }
    return e.pid == r.busPid || e.pid == r.newBusPid;
  }
  // Index of sequence number `seq`, or -1 when the log does not hold it.
  long Index(LONG seq) const {
    const long i = static_cast<long>(seq - first);
    return i >= 0 && i < static_cast<long>(entries.size()) ? i : -1;
  }
};

double Ms(std::uint64_t from, std::uint64_t to) { return to > from ? TicksToMs(to - from) : 0; }

std::string DescribeRecord(const std::string& client, const CallRecord& r) {
  char text[200];
  const int n = std::snprintf(text, sizeof text, "%s call %u: %s command %02x, ", client.c_str(),
                              r.call, r.op == kRead ? "read" : "send", r.command);
  const std::size_t at = static_cast<std::size_t>(n);
  if (r.op == kSend)
    std::snprintf(text + at, sizeof text - at, "%d data bytes, result %d", r.dataCount, r.result);
  else
    std::snprintf(text + at, sizeof text - at, "result %d, count %d%s", r.result, r.count,
                  r.result == 0 && !r.untouched ? " (buffer or count written)" : "");
  char times[80];
  std::snprintf(times, sizeof times, ", %.1f ms, bus log after #%ld until #%ld",
                Ms(r.startTicks, r.endTicks), r.seqBefore, r.seqAfter);
  return std::string(text) + times;
}

std::string DescribeEntry(const simctl::Entry& e) {
  char text[64];
  std::snprintf(text, sizeof text, "  #%ld pid %u %s", e.seq, e.pid,
                e.call == sim::kCallStatus ? "status" : "");
  std::string line = text + simctl::Describe(e);
  if (e.fault) line += std::string("  <- ") + FaultName(e.fault);
  return line;
}

// One call and its own entries on the bus.
struct Transaction {
  const CallRecord& record;
  std::uint32_t client;
  std::vector<long> own;  // indexes into the bus log, in order
  std::uint32_t faults = 0;  // bit per sim::Fault
  int holds = 0;
  bool Has(sim::Fault f) const { return faults & (1u << f); }
};

Transaction Gather(const Bus& bus, const CallRecord& r, std::uint32_t client) {
  Transaction t{r, client, {}, 0, 0};
  for (LONG seq = r.seqBefore + 1; seq <= r.seqAfter; ++seq) {
    const long i = bus.Index(seq);
    if (i < 0) continue;
    const auto& e = bus.entries[static_cast<std::size_t>(i)];
    if (!bus.Mine(e, r, client) || e.call == sim::kCallOpen) continue;
    t.own.push_back(i);
    t.faults |= 1u << e.fault;
    t.holds += e.fault == sim::kFaultHeld;
  }
  t.faults &= ~1u;  // kFaultNone
  return t;
}

// The frame that a send of `r` must have put on the wire, cut as the link cuts it.
bool SentWhole(const Bus& bus, const Transaction& t) {
  const CallRecord& r = t.record;
  std::vector<Bytes> expected = {{static_cast<std::uint8_t>(r.dataCount + 2)}, {r.command}};
  std::uint32_t sum = r.command;
  Bytes data(r.bytes, r.bytes + r.dataCount);
  for (std::uint8_t b : data) sum += b;
  if (!data.empty()) expected.push_back(data);
  expected.push_back({static_cast<std::uint8_t>(0x100 - (sum & 0xFF))});
  std::vector<Bytes> sent;
  for (long i : t.own) {
    const auto& e = bus.entries[static_cast<std::size_t>(i)];
    if (e.call == sim::kCallStatus) continue;
    if (e.call != sim::kCallSend || e.result != 0) return false;
    sent.push_back(e.bytes);
  }
  return sent == expected;
}

// Whether another caller's call came between the first and the last of `t`'s own.
bool Interleaved(const Bus& bus, const Transaction& t) {
  if (t.own.empty()) return false;
  for (long i = t.own.front(); i <= t.own.back(); ++i) {
    const auto& e = bus.entries[static_cast<std::size_t>(i)];
    if (OnWire(e) && !bus.Mine(e, t.record, t.client)) return true;
  }
  return false;
}

// The longest stretch without a call on the wire between the start of `r` and its first
// own call: time in which no lock holder used the bus.
double LongestSilenceMs(const Bus& bus, const Transaction& t) {
  if (t.own.empty()) return 0;
  std::uint64_t last = t.record.startTicks;
  double longest = 0;
  for (LONG seq = t.record.seqBefore + 1;; ++seq) {
    const long i = bus.Index(seq);
    if (i < 0 || i > t.own.front()) break;
    const auto& e = bus.entries[static_cast<std::size_t>(i)];
    if (!OnWire(e) && i != t.own.front()) continue;
    longest = std::max(longest, Ms(last, e.startTicks));
    last = std::max(last, e.endTicks);
  }
  return longest;
}

// The length byte that the read received, or -1.
int ReceivedLength(const Bus& bus, const Transaction& t) {
  for (long i : t.own) {
    const auto& e = bus.entries[static_cast<std::size_t>(i)];
    if (e.call == sim::kCallReceive && e.count == 1 && e.result == 0 && !e.bytes.empty())
      return e.bytes[0];
  }
  return -1;
}

bool StartedMidFrame(const Bus& bus, const Transaction& t) {
  for (long i : t.own)
    if (bus.entries[static_cast<std::size_t>(i)].call == sim::kCallSend)
      return !bus.idleBefore[static_cast<std::size_t>(i)];
  return false;
}

// A kill, not yet taken by another waiter, that abandoned the lock while `r` waited for
// it (or just before: the system needs a moment to see the owner gone).
bool TakeKill(const Bus& bus, const CallRecord& r) {
  // The latest kill before the call's end: the lock's next owner sees it at once.
  long best = -1;
  for (std::size_t i = 0; i < bus.killTicks.size(); ++i) {
    const std::uint64_t kill = bus.killTicks[i];
    if (bus.killUsed[i] || kill > r.endTicks || Ms(kill, r.startTicks) > kKillSeenMs) continue;
    if (best < 0 || kill > bus.killTicks[static_cast<std::size_t>(best)]) best = static_cast<long>(i);
  }
  if (best < 0) return false;
  bus.killUsed[static_cast<std::size_t>(best)] = true;
  return true;
}

// A bridge request that got no answer: only a kill of its bridge explains that.
std::string CheckNoAnswer(const Transaction& t, Tally* tally) {
  if (!t.Has(sim::kFaultKilled)) return "the bridge gave no answer, and was not killed";
  ++tally->killedMidRequest;
  return "";
}

// The verdict on one read; empty when it is sound, else what is wrong.
std::string CheckRead(const Bus& bus, const Transaction& t, const Limits& limits, Tally* tally) {
  const CallRecord& r = t.record;
  ++tally->reads;
  const double ms = Ms(r.startTicks, r.endTicks);
  const double bound = kLockWaitMs + kHandshakeMs + t.holds * limits.holdMs + limits.marginMs;
  if (ms / bound > tally->longestReadMs / std::max(tally->longestReadBoundMs, 1.0)) {
    tally->longestReadMs = ms;
    tally->longestReadBoundMs = bound;
  }
  if (ms > bound) return "the read took longer than its bound";
  if (r.result == kNoAnswer) return CheckNoAnswer(t, tally);
  if (r.result == 1) {
    ++tally->readsOk;
    if (r.spilled) return "the read wrote past the payload it reported";
    const Bytes expected = ExpectedPayload(r.command);
    const bool right = r.count == static_cast<std::int32_t>(expected.size()) &&
                       std::equal(expected.begin(), expected.end(), r.bytes);
    if (right) {
      tally->harmless += t.faults != 0;
      return "";
    }
    if (t.Has(sim::kFaultSumKept)) ++tally->acceptedSumKept;
    else if (ReceivedLength(bus, t) == 2 && t.faults) ++tally->acceptedTwoByte;
    else if (t.Has(sim::kFaultLengthMismatch)) ++tally->acceptedMismatch;
    else if (StartedMidFrame(bus, t)) ++tally->acceptedOtherFrame;
    else return "a wrong payload accepted with no fault the protocol cannot see";
    return "";
  }
  if (!r.untouched) return "a read that answered 0 wrote into buffer or count";
  constexpr std::uint32_t kCauses = 1u << sim::kFaultSendRefused | 1u << sim::kFaultReceiveRefused |
                                    1u << sim::kFaultLengthRange | 1u << sim::kFaultLengthMismatch |
                                    1u << sim::kFaultBitFlip;
  if (t.faults & kCauses) ++tally->detected;
  else if (t.Has(sim::kFaultKilled)) ++tally->killedMidRequest;  // the twin's helper
  else if (StartedMidFrame(bus, t)) ++tally->leftMidFrame;
  else if (t.own.empty() && ms >= kLockWaitMs - 10) ++tally->timedOut;
  else if (t.own.empty() && TakeKill(bus, r)) ++tally->abandoned;
  else return "a read answered 0 with no cause";
  return "";
}

std::string CheckSend(const Bus& bus, const Transaction& t, const Limits& limits, Tally* tally) {
  const CallRecord& r = t.record;
  ++tally->sends;
  tally->longestSendMs = std::max(tally->longestSendMs, Ms(r.startTicks, r.endTicks));
  const double silence = LongestSilenceMs(bus, t);
  tally->longestSendGapMs = std::max(tally->longestSendGapMs, silence);
  if (silence > kHandshakePauseMs + limits.marginMs)
    return "the send waited while no lock holder used the bus";
  if (r.result == kNoAnswer) return CheckNoAnswer(t, tally);
  if (r.result == 1) {
    ++tally->sendsOk;
    return SentWhole(bus, t) ? "" : "a send answered 1 but its frame did not go out whole";
  }
  if (t.Has(sim::kFaultSendRefused)) {
    ++tally->detected;
    return "";
  }
  if (t.Has(sim::kFaultKilled)) {  // the twin's helper: whether the frame went out is unknown
    ++tally->killedMidRequest;
    return "";
  }
  return "a send answered 0 with no refused piece";
}

}  // namespace

const char* FaultName(int fault) {
  static const char* const kNames[sim::kFaultKinds] = {
      "none",        "send refused", "receive refused", "length out of range",
      "length mismatch", "bit flipped", "sum kept",    "transfer held",
      "killed",      "status refused", "controller busy"};
  return fault >= 0 && fault < sim::kFaultKinds ? kNames[fault] : "?";
}

void Tally::Add(const Tally& o) {
  calls += o.calls; direct += o.direct; bridged += o.bridged; twin += o.twin;
  withoutTraffic += o.withoutTraffic; reads += o.reads; sends += o.sends; readsOk += o.readsOk; sendsOk += o.sendsOk;
  for (int k = 0; k < sim::kFaultKinds; ++k) faults[k] += o.faults[k];
  detected += o.detected; leftMidFrame += o.leftMidFrame; timedOut += o.timedOut;
  abandoned += o.abandoned; killedMidRequest += o.killedMidRequest; harmless += o.harmless;
  acceptedSumKept += o.acceptedSumKept; acceptedTwoByte += o.acceptedTwoByte;
  acceptedMismatch += o.acceptedMismatch; acceptedOtherFrame += o.acceptedOtherFrame;
  kills += o.kills; defects += o.defects;
  if (o.longestReadMs / std::max(o.longestReadBoundMs, 1.0) >
      longestReadMs / std::max(longestReadBoundMs, 1.0)) {
    longestReadMs = o.longestReadMs;
    longestReadBoundMs = o.longestReadBoundMs;
  }
  longestSendMs = std::max(longestSendMs, o.longestSendMs);
  longestSendGapMs = std::max(longestSendGapMs, o.longestSendGapMs);
  handleGrowth = std::max(handleGrowth, o.handleGrowth);
  memoryGrowthKiB = std::max(memoryGrowthKiB, o.memoryGrowthKiB);
}

Tally Check(const std::vector<simctl::Entry>& entries, const ClientOfPid& clients,
            const std::vector<ClientRun>& runs, const Limits& limits,
            std::vector<std::string>* report) {
  Tally tally;
  const Bus bus(entries, clients);
  for (const auto& e : entries) ++tally.faults[e.fault < sim::kFaultKinds ? e.fault : 0];
  tally.faults[sim::kFaultNone] = 0;
  for (const ClientRun& run : runs) {
    tally.kills += run.kills;
    for (const CallRecord& r : run.records) {
      if (r.op == kEnd) {
        tally.handleGrowth = std::max<long long>(tally.handleGrowth, r.dataCount);
        tally.memoryGrowthKiB = std::max<long long>(tally.memoryGrowthKiB, r.count);
        if (r.dataCount > 0 || r.count > kMemoryGrowthKiB) {
          ++tally.defects;
          report->push_back("DEFECT: " + run.name + " grew by " + std::to_string(r.dataCount) +
                            " handles and " + std::to_string(r.count) + " KiB of address space");
        }
        continue;
      }
      ++tally.calls;
      ++(run.name[0] == 'b' ? tally.bridged : run.name[0] == 't' ? tally.twin : tally.direct);
      const Transaction t = Gather(bus, r, run.index);
      tally.withoutTraffic += t.own.empty();
      std::string wrong = Interleaved(bus, t) ? "another caller's call came inside the transaction"
                          : r.op == kRead     ? CheckRead(bus, t, limits, &tally)
                                              : CheckSend(bus, t, limits, &tally);
      if (wrong.empty()) continue;
      ++tally.defects;
      if (report->size() > 400) continue;  // enough to see the pattern
      report->push_back("DEFECT: " + wrong);
      report->push_back(DescribeRecord(run.name, r));
      // The transaction before it on the bus, and its own.
      const long from = t.own.empty() ? bus.Index(r.seqAfter) : t.own.front();
      for (long i = std::max(0L, from - 8); i >= 0 && i < from; ++i)
        report->push_back(DescribeEntry(bus.entries[static_cast<std::size_t>(i)]) + "  (before)");
      for (long i : t.own) report->push_back(DescribeEntry(bus.entries[static_cast<std::size_t>(i)]));
    }
  }
  return tally;
}

}  // namespace soak
