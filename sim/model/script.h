// The simulated controller's script: what it answers and which faults it makes. One
// parser for every way in (the stand-in i2cW.dll, the simulator flavour of ZELH8w.dll, the
// demo's ./x run, h8cmd's doctor), so that a script means the same wherever it goes, and a
// mistake in it is refused with the same words everywhere.
//
// A script is items separated by `;` or line ends, each `NAME=VALUE` or `clear`, taken in
// order (a later item wins; `clear` forgets every item before it). `#` starts a comment
// that runs to the end of its line; blanks around an item are ignored, and empty items
// skipped. Every item is listed in
// README.md ("The simulator's script"). Plain data and no allocation: the flavour lives
// in client processes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fault.h"

namespace sim {

struct Reply {
  bool scripted;
  std::uint32_t size;
  std::uint8_t bytes[260];
};

struct Script {
  std::uint32_t openFailures = 0;
  std::uint32_t failingSend = 0;
  std::uint32_t failingReceive = 0;
  std::uint32_t address = 0x60;
  std::uint32_t busKhz = 0;
  std::uint32_t sendHoldMs = 0;
  std::uint32_t sendStackKib = 0;
  std::uint32_t openHoldMs = 0;
  std::int32_t failResult = 1;
  Reply replies[256] = {};
  std::uint64_t faultSeed = 0;
  std::uint32_t faultRate = 0;  // per million calls
  std::uint32_t faultKinds = ~(1u << kFaultHeld | 1u << kFaultKilled);  // bit per Fault
  std::uint32_t killRate = 0;   // per million calls
  std::uint32_t holdRate = 0;
  std::uint32_t holdMs = 11000;
  bool statusFaults = false;
  // The status byte at H8_STATUS_PORT: `statusBefore` until the controller has seen
  // `wakesNeeded` wake frames, `statusAfter` from then on; the first `statusFailures`
  // reads fail. `statusScripted` says whether an item set any of them (the stand-in then
  // passes them to its driver).
  std::uint32_t statusBefore = 0x40;
  std::uint32_t statusAfter = 0x40;
  std::uint32_t wakesNeeded = 0;
  std::uint32_t statusFailures = 0;
  bool statusScripted = false;
};

// The longest script that is read, in characters: a longer one is refused whole.
constexpr std::size_t kScriptMaxLength = 8191;

// Why a script was refused, as one line: where (`source`, the item's number and text),
// what is wrong and what was expected.
struct ScriptError {
  char text[512];
};

// Applies the items of `text` (`length` characters, no terminator needed) to `*script`, in
// order. False at the first mistake, with `*error` filled in and `*script` holding the items
// before it. `source` names where the text came from ("ZELH8SIM_SCRIPT", a file's path).
bool ParseScript(const char* text, std::size_t length, const char* source, Script* script,
                 ScriptError* error);

// The same refusal for a script longer than kScriptMaxLength.
void ScriptTooLong(const char* source, std::size_t length, ScriptError* error);

}  // namespace sim
