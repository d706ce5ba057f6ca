// The soak's verdict on every call: what a result of 1 or 0 may mean, given the faults
// that the simulator recorded on the bus, and how long a call may take.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bus_log.h"
#include "sim_control.h"
#include "soak_calls.h"

namespace soak {

// The calls of one client process (one generation of a client, or one bridge client).
struct ClientRun {
  std::string name;  // "d3" for a direct client, "b8" for a bridge client, "t9" for a twin's
  std::uint32_t index;
  std::vector<CallRecord> records;
  std::uint32_t kills = 0;  // generations that the fault mode ended
};

struct Limits {
  double holdMs;     // how long a held transfer lasts
  double marginMs;   // slack for the platform (process start-up, Wine's server)
};

struct Tally {
  long long calls = 0, reads = 0, sends = 0, readsOk = 0, sendsOk = 0;
  long long direct = 0, bridged = 0, twin = 0;  // calls by route
  long long withoutTraffic = 0;  // calls that put nothing on the bus (time-outs, refusals)
  long long faults[sim::kFaultKinds] = {};
  long long detected = 0;           // a 0 that a fault in the call explains
  long long leftMidFrame = 0;       // a 0 after an earlier fault or kill cut a frame short
  long long timedOut = 0, abandoned = 0, killedMidRequest = 0;
  long long harmless = 0;           // a fault in the call, and the right answer all the same
  long long acceptedSumKept = 0, acceptedTwoByte = 0, acceptedMismatch = 0,
            acceptedOtherFrame = 0;  // wrong payloads that the protocol cannot see
  long long kills = 0;
  long long defects = 0;
  double longestReadMs = 0, longestReadBoundMs = 0;  // the read nearest its bound
  double longestSendMs = 0, longestSendGapMs = 0;    // the longest bus silence a send waited
  long long handleGrowth = 0, memoryGrowthKiB = 0;   // the largest of any client
  void Add(const Tally& other);
};

// The client index of each process that the bus log shows, from the simulator's tags: per
// process id, from which sequence number on (ids come back) it is which client's.
using ClientOfPid = std::map<std::uint32_t, std::map<LONG, std::uint32_t>>;

// Checks every call of `runs` against the bus log `entries` (in bus order, complete).
// Each defect's records go to `report`.
Tally Check(const std::vector<simctl::Entry>& entries, const ClientOfPid& clients,
            const std::vector<ClientRun>& runs, const Limits& limits,
            std::vector<std::string>* report);

const char* FaultName(int fault);

}  // namespace soak
