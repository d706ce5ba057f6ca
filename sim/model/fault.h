// The faults that the simulated controller can make, by the script's items or its seeded
// fault mode: one number each, recorded with its call in the stand-ins' bus log.
#pragma once

#include <cstdint>

namespace sim {

// Faults that the seeded fault mode made in a call (see controller.cpp and lm78sim.c).
enum Fault : std::uint8_t {
  kFaultNone = 0,
  kFaultSendRefused,      // the send answered nonzero; the controller took none of it
  kFaultReceiveRefused,   // the receive answered nonzero
  kFaultLengthRange,      // the reply's length byte replaced by one outside 2..128
  kFaultLengthMismatch,   // a length byte in range but not the frame's: the body read
                          // runs short, or on into bytes of an earlier frame
  kFaultBitFlip,          // one bit of the delivered reply bytes flipped
  kFaultSumKept,          // two delivered bytes moved by +d and -d: the sum still holds
  kFaultHeld,             // the transfer held the bus (and so the lock) for seconds
  kFaultKilled,           // the calling process was ended right after this call
  kFaultStatusRefused,    // a status read refused by the register driver
  kFaultBusy,             // the controller answered not ready for a few wake rounds
  kFaultKinds
};

// Exit code of a process that the fault mode ended in mid-transaction.
constexpr unsigned kKilledExitCode = 0x4B1;

}  // namespace sim
