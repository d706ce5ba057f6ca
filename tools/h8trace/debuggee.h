// Runs a command as a debuggee and prints the strings it sends to the debugger.
#pragma once

#include <string>
#include <vector>

namespace h8trace {

// Returns the command's exit code, or kExitCannotStart when it did not start.
int RunTraced(const std::vector<std::string>& command);

}  // namespace h8trace
