// The simulated H8 controller: one model with two ways in. The stand-in i2cW.dll keeps its
// state in the shared bus log (one controller on the bus for every process) and asks the
// stand-in driver for the status byte; the simulator flavour of ZELH8w.dll keeps it in its
// own process and answers the status read itself. Both hand every I2C call to the
// functions here, so that a reply, a fault or a wake-up behaves alike through both.
#pragma once

#include <windows.h>

#include <cstdint>

#include "fault.h"
#include "frame_reader.h"
#include "lm78_sim_control.h"
#include "script.h"

namespace sim {

// The controller's side of the wire: its request reader and the reply it has ready. Plain
// data, so that it can live in shared memory (its layout is fixed in bus_log.h).
struct Controller {
  FrameReader request;
  std::uint32_t replySize;
  std::uint32_t replyTaken;
  std::uint8_t reply[260];
  std::uint32_t framesWithBadSum;
  std::uint32_t wakeFrames;
  std::uint32_t abandonedTransfers;  // bus lock taken over from a client that died in a transfer
};

// What one process has done with the controller: its calls, counted for the script's
// send_fail and receive_fail, and its stream of seeded fault draws.
struct Caller {
  std::uint32_t opens = 0, sends = 0, receives = 0;
  std::uint64_t faultClient = 0;  // ZELH8SIM_CLIENT, or the process id
  std::uint64_t faultCalls = 0;   // sends and receives, for the draws
  bool overreadNext = false;      // a mismatched length byte went out: the body may overrun
  LARGE_INTEGER tickRate{};
};

// Sets up `caller` for this process (its fault stream, the clock for bus_khz).
void StartCaller(Caller* caller);

// What a call did, for the way in to record and act on.
struct Outcome {
  std::int32_t result;  // what the call answers: 0, or the script's fail_result
  Fault fault;          // the seeded fault it carried, if any
  bool wake;            // a send that completed a wake frame (02 A1 5F)
  bool framed;          // a send that completed any frame
};

// I2C_Open: 1, or 0 for the first open_fail opens; holds open_hold_ms first.
std::int32_t Open(const Script& script, Caller& caller);

// Before a send takes the wire: the thread's stack as send_stack_kib has it.
void BeforeSend(const Script& script);

// I2C_Send and I2C_Receive, with the wire held by the caller: the fault draw, the holds,
// the script's failures, the frame fed to the controller or the reply handed over.
Outcome Send(const Script& script, Caller& caller, Controller& c, std::uint32_t address,
             const std::uint8_t* bytes, std::int32_t count);
Outcome Receive(const Script& script, Caller& caller, Controller& c, std::uint32_t address,
                std::uint8_t* buffer, std::int32_t count);

// Still holding the wire: the time the modelled bus (bus_khz) takes to move `count` bytes.
void ChargeBusTime(const Script& script, const Caller& caller, std::int32_t count);

// The status settings of a script (status_before, status_after, wakes_needed,
// status_fail), as the stand-in driver takes them and status.h reads them.
Lm78SimConfig StatusConfig(const Script& script);

// After the call, the wire let go: a killed fault ends the process here, in the middle of
// its transaction, as a kill would.
void AfterCall(const Outcome& outcome);

}  // namespace sim
