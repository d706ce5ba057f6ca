#include <array>

#include "library_fixture.h"
#include "link/frame.h"

namespace {

struct WriteCase {
  const char* name;
  std::int32_t address;
  std::uint8_t length, command, sum;
  std::vector<std::uint8_t> data;
  std::deque<std::int32_t> sendResults;
  Lines sends;
  std::int32_t result;
};

class WriteFrame : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFrame, CutsTheFrameIntoItsSends) {
  const WriteCase& c = GetParam();
  fake::Reset();
  fake::script.send = c.sendResults;
  const std::uint8_t* data = c.data.empty() ? nullptr : c.data.data();
  EXPECT_EQ(H8WriteFrame(c.address, c.length, c.command, c.sum, data), c.result);
  EXPECT_EQ(fake::calls, c.sends);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WriteFrame,
    testing::Values(
        WriteCase{"wake", 0x60, 2, 0xA1, 0x5F, {}, {},
                  {"I2C_Send 60 02", "I2C_Send 60 a1", "I2C_Send 60 5f"}, 1},
        WriteCase{"two_data_bytes", 0x60, 4, 0x20, 0xDD, {1, 2}, {},
                  {"I2C_Send 60 04", "I2C_Send 60 20", "I2C_Send 60 01 02", "I2C_Send 60 dd"}, 1},
        WriteCase{"one_data_byte", 0x60, 3, 0x10, 0xE9, {7}, {},
                  {"I2C_Send 60 03", "I2C_Send 60 10", "I2C_Send 60 07", "I2C_Send 60 e9"}, 1},
        // Below 3 there is no data send, whatever `data` holds.
        WriteCase{"length_one", 0x60, 1, 0x10, 0xF0, {9}, {},
                  {"I2C_Send 60 01", "I2C_Send 60 10", "I2C_Send 60 f0"}, 1},
        WriteCase{"length_zero", 0x60, 0, 0x10, 0xF0, {9}, {},
                  {"I2C_Send 60 00", "I2C_Send 60 10", "I2C_Send 60 f0"}, 1},
        WriteCase{"sum_sent_as_given", 0x60, 2, 0x10, 0x00, {}, {},
                  {"I2C_Send 60 02", "I2C_Send 60 10", "I2C_Send 60 00"}, 1},
        WriteCase{"low_8_bits_of_address", 0x160, 2, 0x10, 0xF0, {}, {},
                  {"I2C_Send 60 02", "I2C_Send 60 10", "I2C_Send 60 f0"}, 1},
        WriteCase{"length_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2}, {1},
                  {"I2C_Send 60 04"}, 0},
        WriteCase{"command_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2}, {0, 1},
                  {"I2C_Send 60 04", "I2C_Send 60 20"}, 0},
        WriteCase{"data_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2}, {0, 0, 7},
                  {"I2C_Send 60 04", "I2C_Send 60 20", "I2C_Send 60 01 02"}, 0},
        WriteCase{"sum_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2}, {0, 0, 0, -1},
                  {"I2C_Send 60 04", "I2C_Send 60 20", "I2C_Send 60 01 02", "I2C_Send 60 dd"},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFrameLimits, SendsTwoHundredFiftyThreeDataBytesInOneSend) {
  fake::Reset();
  std::vector<std::uint8_t> data(253, 0x11);
  ASSERT_EQ(H8WriteFrame(0x60, 0xFF, 0x01, 0x00, data.data()), 1);
  const Lines sends = Bus();
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0], "I2C_Send 60 ff");
  EXPECT_EQ(sends[2].size(), std::string("I2C_Send 60").size() + 253 * 3);
}

std::vector<std::uint8_t> ValidReply(std::uint8_t length) {
  std::vector<std::uint8_t> reply{length};
  std::uint32_t total = 0;
  for (int i = 0; i + 1 < length; ++i) {
    reply.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    total += reply.back();
  }
  reply.push_back(static_cast<std::uint8_t>(0x100 - (total & 0xFF)));
  return reply;
}

struct ReadCase {
  const char* name;
  std::vector<std::uint8_t> reply;
  std::deque<std::int32_t> receiveResults;
  std::int32_t result;
  Lines receives;
  bool bodyStored = false;  // the second receive filled the buffer
};

class ReadFrame : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrame, AppliesTheLengthAndSumRules) {
  const ReadCase& c = GetParam();
  fake::Reset();
  fake::script.reply = c.reply;
  fake::script.receive = c.receiveResults;
  std::uint8_t length = 0xEE;
  std::array<std::uint8_t, H8_MAX_REPLY + 16> buffer;
  buffer.fill(0xEE);

  EXPECT_EQ(H8ReadFrame(0x160, &length, buffer.data()), c.result);
  EXPECT_EQ(fake::calls, c.receives);
  // The reply is handed over as received, and nothing lands past its L bytes.
  const std::size_t stored = c.bodyStored ? c.reply[0] : 0;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const std::uint8_t expected = i < stored ? c.reply[i + 1] : 0xEE;
    ASSERT_EQ(buffer[i], expected) << "byte " << i;
  }
  const bool lengthReceived = c.receiveResults.empty() || c.receiveResults.front() == 0;
  if (lengthReceived) EXPECT_EQ(length, c.reply[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadFrame,
    testing::Values(
        ReadCase{"sum_holds", {0x03, 0x10, 0x20, 0xD0}, {}, 1,
                 {"I2C_Receive 60 1", "I2C_Receive 60 3"}, true},
        ReadCase{"sum_fails", {0x03, 0x10, 0x20, 0xD1}, {}, 0,
                 {"I2C_Receive 60 1", "I2C_Receive 60 3"}, true},
        ReadCase{"length_two_is_not_summed", {0x02, 0x10, 0x55}, {}, 1,
                 {"I2C_Receive 60 1", "I2C_Receive 60 2"}, true},
        ReadCase{"worked_reply", {0x05, 0x10, 0xAA, 0xBB, 0xCC, 0xBF}, {}, 1,
                 {"I2C_Receive 60 1", "I2C_Receive 60 5"}, true},
        ReadCase{"fills_the_buffer_exactly", ValidReply(128), {}, 1,
                 {"I2C_Receive 60 1", "I2C_Receive 60 128"}, true},
        ReadCase{"length_129_is_refused_unread", ValidReply(129), {}, 0, {"I2C_Receive 60 1"}},
        ReadCase{"length_255_is_refused_unread", ValidReply(255), {}, 0, {"I2C_Receive 60 1"}},
        ReadCase{"length_zero", {0x00}, {}, 0, {"I2C_Receive 60 1"}},
        ReadCase{"length_one", {0x01, 0x00}, {}, 0, {"I2C_Receive 60 1"}},
        ReadCase{"length_receive_fails", {0x03, 0x10, 0x20, 0xD0}, {1}, 0,
                 {"I2C_Receive 60 1"}},
        ReadCase{"body_receive_fails", {0x03, 0x10, 0x20, 0xD0}, {0, 1}, 0,
                 {"I2C_Receive 60 1", "I2C_Receive 60 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
