#include <array>

#include "library_fixture.h"

namespace {

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int32_t kCountBefore = -77;

// The caller's buffer with room past the 126 bytes, so a write beyond them shows.
struct Caller {
  std::array<std::uint8_t, H8_MAX_PAYLOAD + 32> buffer;
  std::int32_t count = kCountBefore;
  Caller() { buffer.fill(kUntouched); }
  std::int32_t Call(const Chat& chat, std::int32_t address = 0x60, std::int32_t command = 0x10) {
    return ExpectChat(chat, [&] {
      return H8SendCommandThenRead(address, command, buffer.data(), &count);
    });
  }
  // The payload delivered, and nothing written past it.
  void ExpectPayload(const Bytes& payload) const {
    EXPECT_EQ(count, static_cast<std::int32_t>(payload.size()));
    for (std::size_t i = 0; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], i < payload.size() ? payload[i] : kUntouched) << "byte " << i;
  }
  void ExpectUntouched() const {
    EXPECT_EQ(count, kCountBefore);
    for (std::size_t i = 0; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
  }
};

// The lock taken at once and a ready controller, then `rest` (request and reply), then the
// lock given back.
Chat ReadyTransaction(const Chat& rest) {
  return Join({Lock("10000"), Status(0x40), rest, kUnlock});
}

const Chat kRequest10 = ShortFrame("60", "10", "f0");

TEST_F(LoadedLibrary, SendThenReadWholeTransactionInOrder) {
  const Chat chat{{kCreateLock},
                  {"GetTickCount", Answer::Value(70000)},
                  {"WaitForSingleObject lock 10000"},
                  {kCreateGlobalLock},
                  {"GetTickCount", Answer::Value(70250)},
                  {"WaitForSingleObject global 9750"},
                  {kStatusRead, Answer::Byte(0x40)},
                  {"Trace SIOLM78ReadByte: Success for read from address [1076] data [64]"},
                  {"I2C_Send 60 [02]"},
                  {"I2C_Send 60 [10]"},
                  {"I2C_Send 60 [f0]"},
                  {"I2C_Receive 60 1", Answer::Bytes({0x05})},
                  {"I2C_Receive 60 5", Answer::Bytes({0x10, 0xAA, 0xBB, 0xCC, 0xBF})},
                  {"ReleaseMutex global"},
                  {"CloseHandle global"},
                  {"ReleaseMutex lock"},
                  {"CloseHandle lock"}};
  Caller caller;
  EXPECT_EQ(caller.Call(chat), 1);
  caller.ExpectPayload({0xAA, 0xBB, 0xCC});
}

// A global name that cannot be had (another kind of object, a narrower access list, a
// sandboxed client) leaves the session's name alone, as older copies of the library use it.
TEST_F(LoadedLibrary, SendThenReadGoesOnWithTheFirstNameWhenTheGlobalOneIsRefused) {
  for (const DWORD error : {5u, 6u}) {
    Caller caller;
    EXPECT_EQ(caller.Call(Join({LockFirst("10000"), {{kCreateGlobalLock, Answer::Fails(error)}},
                                Status(0x40), kRequest10, Reply({0x03, 0x10, 0x07, 0xE9}),
                                kUnlockFirst})),
              1);
    caller.ExpectPayload({0x07});
  }
}

TEST_F(LoadedLibrary, SendThenReadTakesOnlyTheLowBitsOfCommandAndAddress) {
  Caller caller;
  EXPECT_EQ(caller.Call(ReadyTransaction(Join({ShortFrame("60", "a5", "5b"),
                                               Reply({0x02, 0x00, 0x00})})),
                        0x160, 0x1A5),
            1);
  caller.ExpectPayload({});
}

TEST_F(LoadedLibrary, SendThenReadWakesTheControllerUnderTheLockFirst) {
  Caller caller;
  const Chat chat = Join({Lock("10000"), Status(0x00), WakeFrame(), Status(0x40), kRequest10,
                          Reply({0x02, 0x10, 0x55}), kUnlock});
  EXPECT_EQ(caller.Call(chat), 1);
  caller.ExpectPayload({});
}

TEST_F(LoadedLibrary, SendThenReadAsksEvenWhenTheControllerNeverWoke) {
  Chat chat = Join({Lock("10000"), Status(0x00)});
  for (int round = 0; round < 20; ++round) chat = Join({chat, WakeFrame(), Status(0x00), kPause});
  Caller caller;
  EXPECT_EQ(caller.Call(Join({chat, kRequest10, Reply({0x03, 0x10, 0x07, 0xE9}), kUnlock})), 1);
  caller.ExpectPayload({0x07});
}

Bytes WithSum(Bytes body) {
  std::uint32_t total = 0;
  for (std::uint8_t byte : body) total += byte;
  body.push_back(static_cast<std::uint8_t>(0x100 - (total & 0xFF)));
  body.insert(body.begin(), static_cast<std::uint8_t>(body.size()));
  return body;
}

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

Bytes WithFirstByte(Bytes payload) {
  payload.insert(payload.begin(), 0x99);  // not the command byte: not examined
  return payload;
}

struct Delivery {
  const char* name;
  Bytes reply;
  Bytes payload;
};

class SendThenReadDelivers : public LoadedLibrary,
                             public testing::WithParamInterface<Delivery> {};

TEST_P(SendThenReadDelivers, ThePayloadAndItsLengthOnly) {
  const Delivery& c = GetParam();
  Caller caller;
  ASSERT_EQ(caller.Call(ReadyTransaction(Join({kRequest10, Reply(c.reply)}))), 1);
  caller.ExpectPayload(c.payload);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SendThenReadDelivers,
    testing::Values(Delivery{"bare_acknowledgement", {0x02, 0x10, 0x55}, {}},
                    Delivery{"three_bytes", WithSum(WithFirstByte({0xAA, 0xBB, 0xCC})),
                             {0xAA, 0xBB, 0xCC}},
                    Delivery{"largest", WithSum(WithFirstByte(Counting(126))), Counting(126)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Failure {
  const char* name;
  Chat chat;
};

class SendThenReadFails : public LoadedLibrary, public testing::WithParamInterface<Failure> {};

TEST_P(SendThenReadFails, LeavingTheCallersBufferAndCountAlone) {
  Caller caller;
  EXPECT_EQ(caller.Call(GetParam().chat), 0);
  caller.ExpectUntouched();
}

Chat LengthByte(std::uint8_t length) { return {{"I2C_Receive 60 1", Answer::Bytes({length})}}; }

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SendThenReadFails,
    testing::Values(
        Failure{"no_lock", {{kCreateLock, Answer::Fails(5)}}},
        Failure{"timed_out", Join({LockFirst("10000", Answer::Value(WAIT_TIMEOUT)), kCloseLock})},
        Failure{"wait_failed", Join({LockFirst("10000", Answer::Value(WAIT_FAILED)), kCloseLock})},
        // Owned, but its last owner died in mid-transaction: given back at once, with the
        // global name that it abandoned too, taken without waiting.
        Failure{"abandoned", Join({kAbandonedRead, kUnlock})},
        // The global name's wait, answered as the first one's would be; the first name is
        // given back and both handles closed.
        Failure{"global_abandoned",
                Join({LockFirst("10000"), LockGlobal("10000", Answer::Value(WAIT_ABANDONED)),
                      kUnlock})},
        Failure{"global_timed_out",
                Join({LockFirst("10000"), LockGlobal("10000", Answer::Value(WAIT_TIMEOUT)),
                      {{"CloseHandle global"}}, kUnlockFirst})},
        Failure{"global_wait_failed",
                Join({LockFirst("10000"), LockGlobal("10000", Answer::Fails(6)),
                      {{"CloseHandle global"}}, kUnlockFirst})},
        Failure{"request_length_fails",
                ReadyTransaction({{"I2C_Send 60 [02]", Answer::Value(1)}})},
        Failure{"request_sum_fails",
                ReadyTransaction({{"I2C_Send 60 [02]"}, {"I2C_Send 60 [10]"},
                                  {"I2C_Send 60 [f0]", Answer::Value(1)}})},
        Failure{"bad_sum", ReadyTransaction(Join({kRequest10, Reply({0x03, 0x10, 0x20, 0xD1})}))},
        Failure{"length_129", ReadyTransaction(Join({kRequest10, LengthByte(0x81)}))},
        Failure{"length_255", ReadyTransaction(Join({kRequest10, LengthByte(0xFF)}))},
        Failure{"length_zero", ReadyTransaction(Join({kRequest10, LengthByte(0x00)}))},
        Failure{"length_one", ReadyTransaction(Join({kRequest10, LengthByte(0x01)}))},
        Failure{"length_receive_fails",
                ReadyTransaction(Join({kRequest10, {{"I2C_Receive 60 1", Answer::Value(1)}}}))},
        Failure{"length_receive_fails_negative",
                ReadyTransaction(Join({kRequest10, {{"I2C_Receive 60 1", Answer::Value(-1)}}}))},
        Failure{"body_receive_fails",
                ReadyTransaction(Join({kRequest10, LengthByte(0x03),
                                       {{"I2C_Receive 60 3", Answer::Value(1)}}}))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedLibrary, SendThenReadRefusesNullPointersAndAnUnloadedLibrary) {
  Caller caller;
  EXPECT_EQ(ExpectChat({},
                       [&] { return H8SendCommandThenRead(0x60, 0x10, nullptr, &caller.count); }),
            0);
  EXPECT_EQ(ExpectChat({}, [&] {
              return H8SendCommandThenRead(0x60, 0x10, caller.buffer.data(), nullptr);
            }),
            0);
  bH8Loaded = 0;
  EXPECT_EQ(caller.Call({}), 0);
  caller.ExpectUntouched();
}

TEST_F(LoadedLibrary, CombinedEntryAnswersOneAndDoesNothing) {
  EXPECT_EQ(ExpectChat({}, [] { return H8SendCommandWDataThenRead(); }), 1);
  EXPECT_EQ(ExpectChat({}, [] {
              return H8SendCommandWDataThenRead(0x60, 0x10, nullptr, 5, "anything");
            }),
            1);
  bH8Loaded = 0;
  EXPECT_EQ(ExpectChat({}, [] { return H8SendCommandWDataThenRead(1); }), 1);
}

}  // namespace
