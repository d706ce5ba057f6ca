// Builds a Windows command line from separate arguments, so that the child's C run-time
// (and CommandLineToArgvW) splits it back into exactly the same arguments.
#pragma once

#include <string>
#include <vector>

namespace h8trace {

// One argument as it must stand on a command line. Backslashes are literal except in a
// run that ends at a quote: such a run is doubled, before an escaped quote and before the
// closing quote alike.
std::string QuoteArgument(const std::string& argument);

// The program name is split by simpler rules (up to the next quote, or to white space
// when unquoted, backslashes always literal), so it is only ever wrapped in quotes.
std::string QuoteProgram(const std::string& program);

// The whole line: the program, then each argument, separated by single spaces.
std::string CommandLine(const std::vector<std::string>& programAndArguments);

}  // namespace h8trace
