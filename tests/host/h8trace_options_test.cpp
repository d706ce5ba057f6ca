// h8trace's command line: each option, its bounds and its refusals, without Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h8trace/options.h"

namespace {

using h8trace::Mode;
using h8trace::Options;

const char* ModeText(Mode mode) {
  switch (mode) {
    case Mode::kHelp: return "help";
    case Mode::kVersion: return "version";
    case Mode::kRun: return "run";
    case Mode::kListen: return "listen";
  }
  return "?";
}

// Options as one line, so that a table row compares every field at once.
std::string Describe(const Options& o) {
  std::string text = std::string(ModeText(o.mode)) + " lines=" + std::to_string(o.lines) +
                     " seconds=" + std::to_string(o.seconds) + " command=[";
  for (std::size_t i = 0; i < o.command.size(); ++i) text += (i ? "|" : "") + o.command[i];
  return text + "]";
}

struct Row {
  std::vector<std::string> args;
  bool accepted;
  std::string result;  // Describe's line when accepted, else the error
};

TEST(H8traceOptions, EachOptionItsBoundsAndRefusals) {
  const std::string range = " takes a whole number from 1 to 1000000, not '";
  const Row rows[] = {
      {{}, false, "give a COMMAND to run, or --listen"},
      {{"h8cmd.exe", "status"}, true, "run lines=0 seconds=0 command=[h8cmd.exe|status]"},
      {{"--", "--help"}, true, "run lines=0 seconds=0 command=[--help]"},
      {{"h8cmd.exe", "--lines", "3"}, true, "run lines=0 seconds=0 command=[h8cmd.exe|--lines|3]"},
      {{"--listen"}, true, "listen lines=0 seconds=0 command=[]"},
      // 0 is no limit only when the option is left out: given, it is refused.
      {{"--listen", "--lines", "0"}, false, "--lines" + range + "0'"},
      {{"--listen", "--seconds=0"}, false, "--seconds" + range + "0'"},
      {{"--listen", "--lines", "1"}, true, "listen lines=1 seconds=0 command=[]"},
      {{"--listen", "--lines=1000000", "--seconds", "1000000"}, true,
       "listen lines=1000000 seconds=1000000 command=[]"},
      {{"--listen", "--lines", "1000001"}, false, "--lines" + range + "1000001'"},
      {{"--listen", "--seconds", "0x10"}, false, "--seconds" + range + "0x10'"},
      {{"--listen", "--seconds", "-1"}, false, "--seconds" + range + "-1'"},
      {{"--listen", "--lines=99999999999999999999"}, false,
       "--lines" + range + "99999999999999999999'"},
      {{"--listen", "--lines"}, false, "--lines needs a number"},
      {{"--seconds", "5", "--listen"}, true, "listen lines=0 seconds=5 command=[]"},
      {{"--lines", "3", "h8cmd.exe"}, false, "--lines and --seconds go with --listen"},
      {{"--listen", "h8cmd.exe"}, false, "--listen takes no COMMAND, but got 'h8cmd.exe'"},
      {{"--listen=1"}, false, "--listen takes no value: '--listen=1'"},
      {{"--bogus"}, false, "unknown option '--bogus'"},
      {{"/?"}, true, "help lines=0 seconds=0 command=[]"},
      {{"--version", "--listen"}, true, "version lines=0 seconds=0 command=[]"},
  };
  for (const Row& row : rows) {
    Options options;
    std::string error;
    const bool accepted = h8trace::Parse(row.args, &options, &error);
    std::string line;
    for (const std::string& arg : row.args) line += arg + " ";
    EXPECT_EQ(row.accepted, accepted) << line << error;
    EXPECT_EQ(row.result, accepted ? Describe(options) : error) << line;
  }
}

}  // namespace
