// h8trace's command line: what to do, parsed and checked before anything is started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace h8trace {

enum ExitCode : int {
  kExitOk = 0,
  kExitCannotStart = 1,  // the command did not start, or no channel could be opened
  kExitUsage = 2,        // bad command line
};
// In run mode h8trace exits with the traced command's own exit code instead.

enum class Mode { kHelp, kVersion, kRun, kListen };

struct Options {
  Mode mode = Mode::kHelp;
  std::vector<std::string> command;  // the program and its arguments, as given
  std::uint32_t lines = 0;           // --listen: stop after this many lines; 0, never
  std::uint32_t seconds = 0;         // --listen: stop after this many seconds; 0, never
};

// Parses the arguments after the program name. Options come before COMMAND; everything
// from COMMAND on belongs to it. On a bad command line returns false and sets `error` to
// one line naming the argument.
bool Parse(const std::vector<std::string>& args, Options* options, std::string* error);

std::string Usage();

}  // namespace h8trace
