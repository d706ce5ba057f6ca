#include <gtest/gtest.h>

#include "h8cmd/command_line.h"

namespace {

using h8cmd::Options;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    words.push_back(line.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

// Options as one line, so that a table row compares every field at once.
std::string Describe(const Options& o) {
  std::string text = o.help ? "help" : o.version ? "version" : o.verb;
  text += " address=" + std::to_string(o.address) + " command=" + std::to_string(o.command) +
          " data=[" + h8cmd::HexBytes(o.data.data(), o.data.size()) + "] repeat=" +
          std::to_string(o.repeat) + " interval=" + std::to_string(o.intervalMs) +
          " json=" + (o.json ? "1" : "0") + " dll=" + o.dllPath;
  return text;
}

struct GoodInput {
  const char* line;
  const char* options;  // as Describe writes them
};

void PrintTo(const GoodInput& input, std::ostream* out) { *out << '"' << input.line << '"'; }

class H8cmdAccepts : public testing::TestWithParam<GoodInput> {};

TEST_P(H8cmdAccepts, AndReadsEveryField) {
  Options options;
  std::string error;
  ASSERT_TRUE(h8cmd::Parse(Words(GetParam().line), &options, &error)) << error;
  EXPECT_EQ(Describe(options), GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, H8cmdAccepts,
    testing::Values(
        GoodInput{"send 0x60 0x20 1 0x02 255",
                  "send address=96 command=32 data=[01 02 ff] repeat=1 interval=0 json=0 dll="},
        GoodInput{"--json read 96 0X1a --repeat 5 --interval 250 --dll C:\\x.dll",
                  "read address=96 command=26 data=[] repeat=5 interval=250 json=1 dll=C:\\x.dll"},
        GoodInput{"status", "status address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"serve --dll=C:\\y.dll",
                  "serve address=0 command=0 data=[] repeat=1 interval=0 json=0 dll=C:\\y.dll"},
        GoodInput{"send 0x60 0x20", "send address=96 command=32 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"read 0x60 0x10 --repeat=3",
                  "read address=96 command=16 data=[] repeat=3 interval=0 json=0 dll="},
        GoodInput{"--repeat=2 --interval=0x10 read 1 2",
                  "read address=1 command=2 data=[] repeat=2 interval=16 json=0 dll="},
        // The documented bounds of --interval, both taken.
        GoodInput{"read 1 2 --repeat 2 --interval 0",
                  "read address=1 command=2 data=[] repeat=2 interval=0 json=0 dll="},
        GoodInput{"read 1 2 --repeat 2 --interval=3600000",
                  "read address=1 command=2 data=[] repeat=2 interval=3600000 json=0 dll="},
        GoodInput{"--dll x.dll -- send 0x60 0x20",
                  "send address=96 command=32 data=[] repeat=1 interval=0 json=0 dll=x.dll"},
        GoodInput{"--dll -- status", "status address=0 command=0 data=[] repeat=1 interval=0 json=0 dll=--"},
        GoodInput{"read --help", "help address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"/?", "help address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"-?", "help address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"-h", "help address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"--version", "version address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        GoodInput{"status --version", "version address=0 command=0 data=[] repeat=1 interval=0 json=0 dll="},
        // 0 alone, and zeros after 0x, cannot be misread.
        GoodInput{"send 0 0x0060 0X00 0",
                  "send address=0 command=96 data=[00 00] repeat=1 interval=0 json=0 dll="},
        // Only the first = ends the option's name.
        GoodInput{"status --dll=C:\\a=b\\ZELH8w.dll",
                  "status address=0 command=0 data=[] repeat=1 interval=0 json=0 dll=C:\\a=b\\ZELH8w.dll"},
        // The options each verb uses.
        GoodInput{"status --json --dll=s.dll",
                  "status address=0 command=0 data=[] repeat=1 interval=0 json=1 dll=s.dll"},
        GoodInput{"doctor --json",
                  "doctor address=0 command=0 data=[] repeat=1 interval=0 json=1 dll="},
        GoodInput{"send 1 2 3 --json --repeat 2 --interval 1",
                  "send address=1 command=2 data=[03] repeat=2 interval=1 json=1 dll="},
        GoodInput{"status --dll ==",
                  "status address=0 command=0 data=[] repeat=1 interval=0 json=0 dll==="}));

TEST(H8cmdCommandLine, TakesTwoHundredFiftyThreeDataBytesAndNoMore) {
  std::string line = "send 0x60 0x20";
  for (int i = 0; i < 253; ++i) line += " 7";
  Options options;
  std::string error;
  EXPECT_TRUE(h8cmd::Parse(Words(line), &options, &error));
  EXPECT_EQ(options.data.size(), 253u);
  EXPECT_FALSE(h8cmd::Parse(Words(line + " 7"), &options, &error));
  EXPECT_EQ(error, "at most 253 data bytes, got 254");
}

TEST(H8cmdCommandLine, BadArgumentGetsOneLineAndAPointerToHelp) {
  Options options;
  std::string error;
  ASSERT_FALSE(h8cmd::Parse(Words("read 0x60 0x10 --fast"), &options, &error));
  EXPECT_EQ(h8cmd::UsageError(error),
            "h8cmd: unknown option '--fast'\n"
            "h8cmd: run 'h8cmd --help' for the usage\n");
}

TEST(H8cmdCommandLine, VersionIsTheProjectVersion) {
  EXPECT_EQ(h8cmd::VersionText(), "h8cmd " ZELH8W_VERSION "\n");
  EXPECT_NE(std::string(ZELH8W_VERSION).find('.'), std::string::npos);
}

TEST(H8cmdCommandLine, HelpListsEveryVerb) {
  const std::string usage = h8cmd::Usage();
  for (const h8cmd::Verb& verb : h8cmd::Verbs())
    EXPECT_NE(usage.find(std::string("  ") + verb.name), std::string::npos) << verb.name;
}

struct BadInput {
  const char* line;
  const char* error;
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << '"' << input.line << '"'; }

class H8cmdRefuses : public testing::TestWithParam<BadInput> {};

TEST_P(H8cmdRefuses, WithAReason) {
  Options options;
  std::string error;
  EXPECT_FALSE(h8cmd::Parse(Words(GetParam().line), &options, &error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, H8cmdRefuses,
    testing::Values(
        BadInput{"", "missing command"},
        BadInput{"--json", "missing command"},
        BadInput{"poke 0x60 0x10", "unknown command 'poke'"},
        BadInput{"read 0x60 0x10 --fast", "unknown option '--fast'"},
        BadInput{"read 0x60 0x10 --repeat3", "unknown option '--repeat3'"},
        BadInput{"read 0x60", "read needs ADDR and CMD"},
        BadInput{"send", "send needs ADDR and CMD"},
        BadInput{"read 0x60 0x10 0x01", "too many arguments for read: '0x01'"},
        BadInput{"status 1", "too many arguments for status: '1'"},
        BadInput{"--", "missing command"},
        // After --, words that look like options are operands.
        BadInput{"-- --help", "unknown command '--help'"},
        BadInput{"-- send 0x60 0x20 --json", "data byte '--json' is not a number"},
        BadInput{"read sixty 0x10", "address 'sixty' is not a number"},
        BadInput{"read 0x 0x10", "address '0x' is not a number"},
        BadInput{"read 0x6g 0x10", "address '0x6g' is not a number"},
        BadInput{"read -5 0x10", "address '-5' is not a number"},
        BadInput{"read 0x100 0x10", "address '0x100' is above 0xFF"},
        BadInput{"read 0x60 256", "command '256' is above 0xFF"},
        BadInput{"send 0x60 0x10 1 0x1FF", "data byte '0x1FF' is above 0xFF"},
        // Wider than 32 and 64 bits: still numbers, only too large.
        BadInput{"read 4294967296 0x10", "address '4294967296' is above 0xFF"},
        BadInput{"send 0x60 0x10 99999999999999999999", "data byte '99999999999999999999' is above 0xFF"},
        BadInput{"read 0x60 0x10 --repeat 0x123456789abcdef01", "repeat count '0x123456789abcdef01' is above 1000000"},
        BadInput{"read 0x60 0x10 --repeat 99999999999999999999x", "repeat count '99999999999999999999x' is not a number"},
        BadInput{"read 0x60 0x10 --repeat", "option --repeat needs a value"},
        BadInput{"read 0x60 0x10 --repeat=", "option --repeat needs a value"},
        BadInput{"read 0x60 0x10 --dll=", "option --dll needs a value"},
        BadInput{"read 0x60 0x10 --json=1", "option --json takes no value"},
        BadInput{"read 0x60 0x10 --repeat 0", "repeat count must be at least 1"},
        BadInput{"read 0x60 0x10 --repeat x", "repeat count 'x' is not a number"},
        BadInput{"read 0x60 0x10 --repeat 2 --interval 3600001", "interval '3600001' is above 3600000"},
        BadInput{"read 0x60 0x10 --interval 10", "option --interval needs --repeat"},
        BadInput{"read 0x60 0x10 --interval=10 --json", "option --interval needs --repeat"},
        // An option that the verb would ignore is refused, wherever it stands.
        BadInput{"--repeat 3 status", "status takes no --repeat (only send and read repeat a call)"},
        BadInput{"--repeat 2 doctor", "doctor takes no --repeat (only send and read repeat a call)"},
        BadInput{"serve --repeat=2 --interval 5", "serve takes no --repeat (only send and read repeat a call)"},
        BadInput{"--json serve", "serve takes no --json (its replies are JSON lines already)"},
        BadInput{"serve --dll x.dll --json", "serve takes no --json (its replies are JSON lines already)"},
        // A leading zero: hex to some readers (as every example writes), decimal or octal
        // to others. Each reading shown.
        BadInput{"read 0060 0x10",
                 "address '0060' has a leading zero: write 0x60 for hex 60, 60 for decimal 60, or 0x30 for octal 060 (48)"},
        BadInput{"read 0x60 010",
                 "command '010' has a leading zero: write 0x10 for hex 10, 10 for decimal 10, or 0x8 for octal 010 (8)"},
        BadInput{"send 0x60 0x10 1 09",
                 "data byte '09' has a leading zero: write 0x9 for hex 9, 9 for decimal 9 (it is no octal number)"},
        BadInput{"read 0x60 0x10 --repeat 010",
                 "repeat count '010' has a leading zero: write 0x10 for hex 10, 10 for decimal 10, or 0x8 for octal 010 (8)"},
        BadInput{"read 0x60 0x10 --repeat 2 --interval=0500",
                 "interval '0500' has a leading zero: write 0x500 for hex 500, 500 for decimal 500, or 0x140 for octal 0500 (320)"},
        // Zero reads the same every way.
        BadInput{"read 00 0x10", "address '00' has a leading zero: write 0"},
        BadInput{"read 0400 0x10",
                 "address '0400' has a leading zero: write 0x400 for hex 400, 400 for decimal 400, or 0x100 for octal 0400 (256)"},
        BadInput{"read 01234567012345670123456 0x10",
                 "address '01234567012345670123456' has a leading zero: write 0x1234567012345670123456 for hex 1234567012345670123456, 1234567012345670123456 for decimal 1234567012345670123456 (it is no octal number)"},
        BadInput{"read 0x60 0x10 --repeat 0x10 --interval 0x", "interval '0x' is not a number"},
        BadInput{"read 08x 0x10", "address '08x' is not a number"}));

}  // namespace
