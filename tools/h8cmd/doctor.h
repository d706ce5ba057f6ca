// h8cmd doctor: checks, in the order a support desk asks, what stands between a client
// and the controller, and prints one line per check with a hint where something is off.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace h8cmd {

// The doctor's exit code when a check failed; warnings alone still give kExitOk.
constexpr int kExitCheckFailed = 5;

enum class Verdict { kOk, kWarning, kFailed };

struct Finding {
  const char* check;     // "library", "i2cW.dll", "device", "load state", "lock", ...
  Verdict verdict;
  const char* headline;  // a fixed text, the key of the troubleshooting table
  std::string detail;    // paths, versions, error numbers and their system messages
  std::string hint;      // what to do; empty when all is well
};

// Runs every check and prints it (text, or one JSON object with --json).
int RunDoctor(const Options& options);

// The checks themselves, in their order, without printing. Needs Windows.
std::vector<Finding> Examine(const Options& options);

}  // namespace h8cmd
