/*
 * Checks how H8WriteFrame and H8ReadFrame turn one frame into bus calls and which frames they
 * accept. Each row scripts the I2C_Send or I2C_Receive calls in order, with their answers, and
 * passes them with the call under test to ExpectChat, whose return value is compared with the
 * row's result. A write goes out as length, command, data if there is any, and sum, and ends at
 * the first send that fails. A read takes the length byte first and asks for the body only if that
 * length is acceptable.
 */
#include <array>

#include "library_fixture.h"
#include "link/frame.h"

namespace {

// The length counts the command, the data and the sum but not itself: two data bytes make 4.
struct WriteCase {
  const char* name;
  std::int32_t address;
  std::uint8_t length, command, sum;
  Bytes data;
  Chat sends;
  std::int32_t result;
};

class WriteFrame : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFrame, CutsTheFrameIntoItsSends) {
  const WriteCase& c = GetParam();
  // Rows without data pass null, so they also show that a frame of length 2 needs no data pointer.
  const std::uint8_t* data = c.data.empty() ? nullptr : c.data.data();
  EXPECT_EQ(ExpectChat(c.sends,
                       [&] { return H8WriteFrame(c.address, c.length, c.command, c.sum, data); }),
            c.result);
}

// The failing rows answer 1, 7 and -1: a send has failed when its answer is not 0, whatever the
// sign.
const Answer kFails = Answer::Value(1);

// The sum is the caller's business: 0x10 needs 0xF0 to reach 0x100, yet a sum of 0x00 is sent and
// the result is still 1. The address is cut to its low byte, so 0x160 becomes 60 and -1 becomes
// ff.
INSTANTIATE_TEST_SUITE_P(
    Frames, WriteFrame,
    testing::Values(
        WriteCase{"wake", 0x60, 2, 0xA1, 0x5F, {}, WakeFrame(), 1},
        WriteCase{"two_data_bytes", 0x60, 4, 0x20, 0xDD, {1, 2},
                  {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]"}, {"I2C_Send 60 [01 02]"},
                   {"I2C_Send 60 [dd]"}}, 1},
        WriteCase{"one_data_byte", 0x60, 3, 0x10, 0xE9, {7},
                  {{"I2C_Send 60 [03]"}, {"I2C_Send 60 [10]"}, {"I2C_Send 60 [07]"},
                   {"I2C_Send 60 [e9]"}}, 1},
        // Below 3 there is no data send, whatever `data` holds.
        WriteCase{"length_one", 0x60, 1, 0x10, 0xF0, {9},
                  {{"I2C_Send 60 [01]"}, {"I2C_Send 60 [10]"}, {"I2C_Send 60 [f0]"}}, 1},
        WriteCase{"length_zero", 0x60, 0, 0x10, 0xF0, {9},
                  {{"I2C_Send 60 [00]"}, {"I2C_Send 60 [10]"}, {"I2C_Send 60 [f0]"}}, 1},
        WriteCase{"sum_sent_as_given", 0x60, 2, 0x10, 0x00, {}, ShortFrame("60", "10", "00"), 1},
        WriteCase{"low_8_bits_of_address", 0x160, 2, 0x10, 0xF0, {}, ShortFrame("60", "10", "f0"),
                  1},
        WriteCase{"negative_address", -1, 2, 0x10, 0xF0, {}, ShortFrame("ff", "10", "f0"), 1},
        WriteCase{"length_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2},
                  {{"I2C_Send 60 [04]", kFails}}, 0},
        WriteCase{"command_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2},
                  {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]", kFails}}, 0},
        WriteCase{"data_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2},
                  {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]"},
                   {"I2C_Send 60 [01 02]", Answer::Value(7)}}, 0},
        WriteCase{"sum_send_fails", 0x60, 4, 0x20, 0xDD, {1, 2},
                  {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]"}, {"I2C_Send 60 [01 02]"},
                   {"I2C_Send 60 [dd]", Answer::Value(-1)}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// 253 is the most a frame can carry: the length byte ends at 255, and command and sum take two of
// that.
TEST(WriteFrameLimits, SendsTwoHundredFiftyThreeDataBytesInOneSend) {
  const Bytes data(253, 0x11);
  // The first byte has no space before it, so the loop starts at 1 and adds the other 252.
  std::string bytes = "11";
  for (int i = 1; i < 253; ++i) bytes += " 11";
  const Chat chat{{"I2C_Send 60 [ff]"}, {"I2C_Send 60 [01]"}, {"I2C_Send 60 [" + bytes + "]"},
                  {"I2C_Send 60 [00]"}};
  EXPECT_EQ(ExpectChat(chat, [&] { return H8WriteFrame(0x60, 0xFF, 0x01, 0x00, data.data()); }), 1);
}

// Builds the length byte and then that many bytes, the last of them the sum. For length 3 the
// bytes are 1 and 8, so the sum is 0xF7 and the three add up to 0x100. The length must be at least
// 1, because the sum is appended in any case.
Bytes ValidReply(std::uint8_t length) {
  Bytes reply{length};
  std::uint32_t total = 0;
  for (int i = 0; i + 1 < length; ++i) {
    reply.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    total += reply.back();
  }
  // If the low byte of the total is 0, this gives 0x100, which the cast turns into the right sum,
  // 0.
  reply.push_back(static_cast<std::uint8_t>(0x100 - (total & 0xFF)));
  return reply;
}

struct ReadCase {
  const char* name;
  Chat receives;
  std::int32_t result;
  std::uint8_t length;  // *length afterwards: 0xEE while the length byte was not received
  Bytes stored;         // what must be in the buffer afterwards; the rest untouched
};

class ReadFrame : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrame, AppliesTheLengthAndSumRules) {
  const ReadCase& c = GetParam();
  // 0xEE marks what was not written, here and in the buffer.
  std::uint8_t length = 0xEE;
  // The 16 spare bytes let a write past the largest reply show up as a changed mark.
  std::array<std::uint8_t, H8_MAX_REPLY + 16> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(ExpectChat(c.receives, [&] { return H8ReadFrame(0x160, &length, buffer.data()); }),
            c.result);
  // The reply is handed over as received, and nothing lands past its L bytes.
  for (std::size_t i = 0; i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], i < c.stored.size() ? c.stored[i] : 0xEE) << "byte " << i;
  // A refused length is still reported: 129 stays 129 although the result is 0.
  EXPECT_EQ(length, c.length);
}

// No second receive is scripted, as a refused length must not lead to a read of the body.
Chat LengthOnly(std::uint8_t length) { return {{"I2C_Receive 60 1", Answer::Bytes({length})}}; }
// Drops the length byte, which goes to *length and not into the buffer; the reply must not be
// empty.
Bytes Body(const Bytes& reply) { return Bytes(reply.begin() + 1, reply.end()); }

// Only the low byte of the sum counts: the worked reply adds up to 0x300 and passes. A reply with
// a wrong sum returns 0 but its bytes are stored all the same. At length 2 the sum is not checked,
// so 0x10 and 0x55 pass.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadFrame,
    testing::Values(
        ReadCase{"sum_holds", Reply({0x03, 0x10, 0x20, 0xD0}), 1, 3, {0x10, 0x20, 0xD0}},
        ReadCase{"sum_fails", Reply({0x03, 0x10, 0x20, 0xD1}), 0, 3, {0x10, 0x20, 0xD1}},
        ReadCase{"length_two_is_not_summed", Reply({0x02, 0x10, 0x55}), 1, 2, {0x10, 0x55}},
        ReadCase{"worked_reply", Reply({0x05, 0x10, 0xAA, 0xBB, 0xCC, 0xBF}), 1, 5,
                 {0x10, 0xAA, 0xBB, 0xCC, 0xBF}},
        ReadCase{"fills_the_buffer_exactly", Reply(ValidReply(128)), 1, 128, Body(ValidReply(128))},
        ReadCase{"length_129_is_refused_unread", LengthOnly(129), 0, 129, {}},
        ReadCase{"length_255_is_refused_unread", LengthOnly(255), 0, 255, {}},
        ReadCase{"length_zero", LengthOnly(0), 0, 0, {}},
        ReadCase{"length_one", LengthOnly(1), 0, 1, {}},
        ReadCase{"length_receive_fails", {{"I2C_Receive 60 1", Answer::Value(1)}}, 0, 0xEE, {}},
        ReadCase{"body_receive_fails",
                 Join({LengthOnly(3), {{"I2C_Receive 60 3", Answer::Value(1)}}}), 0, 3, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
