#include <climits>
#include <cstdio>

#include "library_fixture.h"

namespace {

const std::string kTrace = "Trace H8SendCommandWData: ";

Chat Traces(std::initializer_list<std::string> texts) {
  Chat chat;
  for (const std::string& text : texts) chat.push_back({kTrace + text});
  return chat;
}

std::string HexBytes(const Bytes& bytes) {
  std::string text;
  char one[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(one, sizeof one, text.empty() ? "%02x" : " %02x", byte);
    text += one;
  }
  return text;
}

// The whole conversation of a call that gets the lock at once: the two progress traces
// around the wait, then `body` (the value traces and the frame), then the release.
// `wait` and `globalWait` answer the waits on the two names.
Chat Transaction(const Chat& body, Answer wait = Answer::Ok(), Answer globalWait = Answer::Ok()) {
  return Join({Traces({"in the function"}), LockFirst("INFINITE", wait),
               LockGlobal("INFINITE", globalWait),
               Traces({"past waitforsingobject and starting processing"}), body, kUnlock});
}

std::int32_t Send(const Chat& chat, std::int32_t command, const Bytes& data,
                  std::int32_t address = 0x60) {
  return ExpectChat(chat, [&] {
    return H8SendCommandWData(address, command, data.empty() ? nullptr : data.data(),
                              static_cast<std::int32_t>(data.size()));
  });
}

TEST_F(LoadedLibrary, SendWithDataWholeTransactionInOrder) {
  const Chat chat{{kTrace + "in the function"},
                  {kCreateLock},
                  {"WaitForSingleObject lock INFINITE"},
                  {kCreateGlobalLock},
                  {"WaitForSingleObject global INFINITE"},
                  {kTrace + "past waitforsingobject and starting processing"},
                  {kTrace + "The read data is [1]"},
                  {kTrace + "The read data is [2]"},
                  {kTrace + "The remaining check sum for the data is [ed]"},
                  {"I2C_Send 60 [04]"},
                  {"I2C_Send 60 [10]"},
                  {"I2C_Send 60 [01 02]"},
                  {"I2C_Send 60 [ed]"},
                  {"ReleaseMutex global"},
                  {"CloseHandle global"},
                  {"ReleaseMutex lock"},
                  {"CloseHandle lock"}};
  EXPECT_EQ(Send(chat, 0x10, {0x01, 0x02}, 0x160), 1);
}

struct FrameCase {
  const char* name;
  std::int32_t command;
  Bytes data;
  Chat body;  // the value traces and the sends
};

class SendWithData : public LoadedLibrary, public testing::WithParamInterface<FrameCase> {};

TEST_P(SendWithData, SumsTracesAndWritesTheFrame) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(Send(Transaction(c.body), c.command, c.data), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SendWithData,
    testing::Values(
        FrameCase{"worked_frame", 0x20, {0x01, 0x02},
                  Join({Traces({"The read data is [1]", "The read data is [2]",
                                "The remaining check sum for the data is [dd]"}),
                        {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]"}, {"I2C_Send 60 [01 02]"},
                         {"I2C_Send 60 [dd]"}}})},
        FrameCase{"no_data", 0x00, {},
                  Join({Traces({"The remaining check sum for the data is [100]"}),
                        ShortFrame("60", "00", "00")})},
        FrameCase{"upper_command_bits_ignored", 0x1A5, {},
                  Join({Traces({"The remaining check sum for the data is [5b]"}),
                        ShortFrame("60", "a5", "5b")})},
        FrameCase{"sum_below_zero", 0x80, {0xFF, 0xFF},
                  Join({Traces({"The read data is [ff]", "The read data is [ff]",
                                "The remaining check sum for the data is [fffffe82]"}),
                        {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [80]"}, {"I2C_Send 60 [ff ff]"},
                         {"I2C_Send 60 [82]"}}})}),
    [](const auto& info) { return std::string(info.param.name); });

// 256 bytes of real data, so that only the count check can keep them off the bus.
Bytes Data256() {
  Bytes data(256);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  return data;
}

TEST_F(LoadedLibrary, SendWithDataCountZeroReadsNoneOfTheData) {
  const Bytes data = Data256();
  const Chat chat = Transaction(Join({Traces({"The remaining check sum for the data is [f0]"}),
                                      ShortFrame("60", "10", "f0")}));
  EXPECT_EQ(ExpectChat(chat, [&] { return H8SendCommandWData(0x60, 0x10, data.data(), 0); }), 1);
  EXPECT_EQ(data, Data256());
}

TEST_F(LoadedLibrary, SendWithDataCarriesTwoHundredFiftyThreeBytesInOneSend) {
  const Bytes all = Data256();
  const Bytes data(all.begin(), all.begin() + 253);
  Chat body;
  char text[64];
  for (std::uint8_t byte : data) {
    std::snprintf(text, sizeof text, "The read data is [%x]", byte);
    body = Join({body, Traces({text})});
  }
  // 0x100 - 1 - (0 + 1 + ... + 252) = -31623, whose low byte is 0x79.
  body = Join({body, Traces({"The remaining check sum for the data is [ffff8479]"}),
               {{"I2C_Send 60 [ff]"}, {"I2C_Send 60 [01]"},
                {"I2C_Send 60 [" + HexBytes(data) + "]"}, {"I2C_Send 60 [79]"}}});
  EXPECT_EQ(ExpectChat(Transaction(body),
                       [&] { return H8SendCommandWData(0x60, 0x01, all.data(), 253); }),
            1);
  EXPECT_EQ(all, Data256());
}

class SendWithDataBadCount : public LoadedLibrary,
                             public testing::WithParamInterface<std::int32_t> {};

TEST_P(SendWithDataBadCount, IsRefusedWithoutLockBusOrTrace) {
  const std::int32_t count = GetParam();
  const Bytes data = Data256();
  EXPECT_EQ(ExpectChat({}, [&] { return H8SendCommandWData(0x60, 0x10, data.data(), count); }),
            0);
  EXPECT_EQ(data, Data256());
}

INSTANTIATE_TEST_SUITE_P(Counts, SendWithDataBadCount,
                         testing::Values(-1, 254, 255, 256, INT_MIN, INT_MAX));

TEST_F(LoadedLibrary, SendWithDataRefusesNullDataAndAnUnloadedLibrary) {
  // A null pointer: any read of the data would fault.
  EXPECT_EQ(ExpectChat({}, [] { return H8SendCommandWData(0x60, 0x10, nullptr, 1); }), 0);
  bH8Loaded = 0;
  const std::uint8_t one = 1;
  EXPECT_EQ(ExpectChat({}, [&one] { return H8SendCommandWData(0x60, 0x10, &one, 1); }), 0);
  EXPECT_EQ(ExpectChat({}, [] { return H8SendCommandWData(0x60, 0x10, nullptr, 0); }), 0);
}

// Command 0x10 with the data 01 02: the value traces, then the frame.
const Chat kTwoByteTraces = Traces({"The read data is [1]", "The read data is [2]",
                                    "The remaining check sum for the data is [ed]"});
const Chat kTwoBytes = Join({kTwoByteTraces, {{"I2C_Send 60 [04]"}, {"I2C_Send 60 [10]"},
                                              {"I2C_Send 60 [01 02]"}, {"I2C_Send 60 [ed]"}}});

struct LockCase {
  const char* name;
  Chat chat;
  std::int32_t result;
};

class SendWithDataLock : public LoadedLibrary, public testing::WithParamInterface<LockCase> {};

TEST_P(SendWithDataLock, OwnsTheLockForTheFrameAndGivesItBack) {
  const LockCase& c = GetParam();
  EXPECT_EQ(Send(c.chat, 0x10, {0x01, 0x02}), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SendWithDataLock,
    testing::Values(
        LockCase{"acquired", Transaction(kTwoBytes), 1},
        // The frame stands on its own: an abandoned lock is taken and used.
        LockCase{"abandoned_is_owned", Transaction(kTwoBytes, Answer::Value(WAIT_ABANDONED)), 1},
        LockCase{"global_abandoned_is_owned",
                 Transaction(kTwoBytes, Answer::Ok(), Answer::Value(WAIT_ABANDONED)), 1},
        LockCase{"both_abandoned",
                 Transaction(kTwoBytes, Answer::Value(WAIT_ABANDONED),
                             Answer::Value(WAIT_ABANDONED)),
                 1},
        // The global name refused: the first name alone, as older copies of the library.
        LockCase{"global_refused",
                 Join({Traces({"in the function"}), LockFirst("INFINITE"),
                       {{kCreateGlobalLock, Answer::Fails(5)}},
                       Traces({"past waitforsingobject and starting processing"}), kTwoBytes,
                       kUnlockFirst}),
                 1},
        // Not owned: the first name is given back, both handles closed, nothing sent.
        LockCase{"global_wait_failed",
                 Join({Traces({"in the function"}), LockFirst("INFINITE"),
                       LockGlobal("INFINITE", Answer::Value(WAIT_FAILED)),
                       {{"CloseHandle global"}}, kUnlockFirst}),
                 0},
        LockCase{"global_timed_out",
                 Join({Traces({"in the function"}), LockFirst("INFINITE"),
                       LockGlobal("INFINITE", Answer::Value(WAIT_TIMEOUT)),
                       {{"CloseHandle global"}}, kUnlockFirst}),
                 0},
        LockCase{"frame_fails",
                 Transaction(Join({kTwoByteTraces, {{"I2C_Send 60 [04]"},
                                                    {"I2C_Send 60 [10]", Answer::Value(1)}}})),
                 0},
        LockCase{"wait_failed",
                 Join({Traces({"in the function"}),
                       LockFirst("INFINITE", Answer::Value(WAIT_FAILED)), kCloseLock}),
                 0},
        LockCase{"no_lock", Join({Traces({"in the function"}), {{kCreateLock, Answer::Fails(5)}}}),
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
