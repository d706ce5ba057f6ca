#include <gtest/gtest.h>

#include "h8cmd/command_line.h"

namespace {

using h8cmd::Action;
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

TEST(H8cmdCommandLine, AcceptsEachCommandWithItsOptions) {
  Options options;
  std::string error;
  ASSERT_TRUE(h8cmd::Parse(Words("send 0x60 0x20 1 0x02 255"), &options, &error)) << error;
  EXPECT_EQ(options.action, Action::kSend);
  EXPECT_EQ(options.address, 0x60u);
  EXPECT_EQ(options.command, 0x20u);
  EXPECT_EQ(options.data, (std::vector<std::uint8_t>{1, 2, 255}));

  ASSERT_TRUE(h8cmd::Parse(Words("--json read 96 0X1a --repeat 5 --interval 250 --dll C:\\x.dll"),
                           &options, &error)) << error;
  EXPECT_EQ(options.action, Action::kRead);
  EXPECT_EQ(options.address, 96u);
  EXPECT_EQ(options.command, 0x1Au);
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.repeat, 5u);
  EXPECT_EQ(options.intervalMs, 250u);
  EXPECT_EQ(options.dllPath, "C:\\x.dll");

  ASSERT_TRUE(h8cmd::Parse(Words("status"), &options, &error));
  EXPECT_EQ(options.action, Action::kStatus);
  ASSERT_TRUE(h8cmd::Parse(Words("send 0x60 0x20"), &options, &error));
  EXPECT_TRUE(options.data.empty());
  ASSERT_TRUE(h8cmd::Parse(Words("read --help"), &options, &error));
  EXPECT_EQ(options.action, Action::kHelp);
}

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

struct BadInput {
  const char* line;
  const char* error;
};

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
        BadInput{"", "missing command: status, send or read"},
        BadInput{"--json", "missing command: status, send or read"},
        BadInput{"poke 0x60 0x10", "unknown command 'poke'"},
        BadInput{"read 0x60 0x10 --fast", "unknown option '--fast'"},
        BadInput{"read 0x60", "read needs ADDR and CMD"},
        BadInput{"send", "send needs ADDR and CMD"},
        BadInput{"read 0x60 0x10 0x01", "too many arguments for read: '0x01'"},
        BadInput{"status 1", "too many arguments for status: '1'"},
        BadInput{"read sixty 0x10", "address 'sixty' is not a number"},
        BadInput{"read 0x 0x10", "address '0x' is not a number"},
        BadInput{"read 0x6g 0x10", "address '0x6g' is not a number"},
        BadInput{"read -5 0x10", "address '-5' is not a number"},
        BadInput{"read 0x100 0x10", "address '0x100' is above 0xFF"},
        BadInput{"read 0x60 256", "command '256' is above 0xFF"},
        BadInput{"send 0x60 0x10 1 0x1FF", "data byte '0x1FF' is above 0xFF"},
        BadInput{"send 0x60 0x10 99999999999999999999", "data byte '99999999999999999999' is not a number"},
        BadInput{"read 0x60 0x10 --repeat", "option --repeat needs a value"},
        BadInput{"read 0x60 0x10 --repeat 0", "repeat count must be at least 1"},
        BadInput{"read 0x60 0x10 --repeat x", "repeat count 'x' is not a number"},
        BadInput{"read 0x60 0x10 --interval 3600001", "interval '3600001' is above 3600000"}));

}  // namespace
