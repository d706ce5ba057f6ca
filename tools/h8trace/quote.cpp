#include "quote.h"

namespace h8trace {

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + '"';
}

std::string QuoteProgram(const std::string& program) {
  if (!program.empty() && program.find_first_of(" \t") == std::string::npos) return program;
  return "\"" + program + "\"";
}

std::string CommandLine(const std::vector<std::string>& programAndArguments) {
  std::string line;
  for (std::size_t i = 0; i < programAndArguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += i == 0 ? QuoteProgram(programAndArguments[i]) : QuoteArgument(programAndArguments[i]);
  }
  return line;
}

}  // namespace h8trace
