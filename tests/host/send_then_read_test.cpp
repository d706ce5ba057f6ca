#include <array>

#include "library_fixture.h"

namespace {

// The caller's buffer with room past the 126 bytes, so a write beyond them shows.
struct Caller {
  std::array<std::uint8_t, H8_MAX_PAYLOAD + 32> buffer;
  std::int32_t count = -77;
  Caller() { buffer.fill(0xEE); }
  std::int32_t Call(std::int32_t command = 0x10) {
    return H8SendCommandThenRead(0x60, command, buffer.data(), &count);
  }
  bool Untouched() const {
    for (std::uint8_t byte : buffer)
      if (byte != 0xEE) return false;
    return count == -77;
  }
};

std::vector<std::uint8_t> Reply(std::vector<std::uint8_t> body) {
  std::uint32_t total = 0;
  for (std::uint8_t byte : body) total += byte;
  body.push_back(static_cast<std::uint8_t>(0x100 - (total & 0xFF)));
  body.insert(body.begin(), static_cast<std::uint8_t>(body.size()));
  return body;
}

TEST_F(LoadedLibrary, SendThenReadWholeTransactionInOrder) {
  fake::script.reply = {0x05, 0x10, 0xAA, 0xBB, 0xCC, 0xBF};
  Caller caller;
  EXPECT_EQ(caller.Call(), 1);
  EXPECT_EQ(fake::calls,
            (Lines{kCreateLock, "WaitForSingleObject mutex 10000", kStatusRead,
                   "Trace SIOLM78ReadByte: Success for read from address [1076] data [64]",
                   "I2C_Send 60 02", "I2C_Send 60 10", "I2C_Send 60 f0", "I2C_Receive 60 1",
                   "I2C_Receive 60 5", "ReleaseMutex mutex", "CloseHandle mutex"}));
  EXPECT_EQ(caller.count, 3);
  EXPECT_EQ((std::vector<std::uint8_t>(caller.buffer.begin(), caller.buffer.begin() + 4)),
            (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xEE}));
}

TEST_F(LoadedLibrary, SendThenReadTakesOnlyTheLowCommandByte) {
  fake::script.reply = {0x02, 0x00, 0x00};
  Caller caller;
  EXPECT_EQ(caller.Call(0x1A5), 1);
  EXPECT_EQ(Bus(), (Lines{"I2C_Send 60 02", "I2C_Send 60 a5", "I2C_Send 60 5b",
                          "I2C_Receive 60 1", "I2C_Receive 60 2"}));
}

TEST_F(LoadedLibrary, SendThenReadWakesTheControllerUnderTheLockFirst) {
  fake::script.device = {{true, 0x00}, {true, 0x40}};
  fake::script.reply = {0x02, 0x10, 0x55};
  Caller caller;
  EXPECT_EQ(caller.Call(), 1);
  const Lines bus = Bus();
  ASSERT_EQ(bus.size(), 8u);
  EXPECT_EQ(bus[1], "I2C_Send 60 a1");
  EXPECT_EQ(bus[4], "I2C_Send 60 10");
  EXPECT_EQ(fake::calls[1], "WaitForSingleObject mutex 10000");
  EXPECT_EQ(fake::calls.back(), "CloseHandle mutex");
}

struct Delivery {
  const char* name;
  std::vector<std::uint8_t> reply;
  std::vector<std::uint8_t> payload;
};

class SendThenReadDelivers : public LoadedLibrary,
                             public testing::WithParamInterface<Delivery> {};

TEST_P(SendThenReadDelivers, ThePayloadAndItsLengthOnly) {
  const Delivery& c = GetParam();
  fake::script.reply = c.reply;
  Caller caller;
  ASSERT_EQ(caller.Call(), 1);
  EXPECT_EQ(caller.count, static_cast<std::int32_t>(c.payload.size()));
  for (std::size_t i = 0; i < caller.buffer.size(); ++i)
    ASSERT_EQ(caller.buffer[i], i < c.payload.size() ? c.payload[i] : 0xEE) << "byte " << i;
}

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

std::vector<std::uint8_t> WithFirstByte(std::vector<std::uint8_t> payload) {
  payload.insert(payload.begin(), 0x99);  // not the command byte: not examined
  return payload;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SendThenReadDelivers,
    testing::Values(Delivery{"bare_acknowledgement", {0x02, 0x10, 0x55}, {}},
                    Delivery{"three_bytes", Reply(WithFirstByte({0xAA, 0xBB, 0xCC})),
                             {0xAA, 0xBB, 0xCC}},
                    Delivery{"largest", Reply(WithFirstByte(Counting(126))), Counting(126)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Failure {
  const char* name;
  bool mutexOpens;
  DWORD wait;
  std::vector<std::uint8_t> reply;
  std::deque<std::int32_t> sendResults, receiveResults;
  Lines lockCalls;
  bool busUsed;
};

class SendThenReadFails : public LoadedLibrary, public testing::WithParamInterface<Failure> {};

TEST_P(SendThenReadFails, LeavingTheCallersBufferAndCountAlone) {
  const Failure& c = GetParam();
  fake::script.mutexOpens = c.mutexOpens;
  fake::script.wait = {c.wait};
  fake::script.reply = c.reply;
  fake::script.send = c.sendResults;
  fake::script.receive = c.receiveResults;
  Caller caller;
  EXPECT_EQ(caller.Call(), 0);
  EXPECT_TRUE(caller.Untouched());
  EXPECT_EQ(LockCalls(), c.lockCalls);
  EXPECT_EQ(!Bus().empty(), c.busUsed);
  if (!c.busUsed) EXPECT_TRUE(fake::CallsStartingWith("DeviceIoControl").empty());
}

const std::vector<std::uint8_t> kGood{0x03, 0x10, 0x20, 0xD0};
const Lines kOwned{kCreateLock, "WaitForSingleObject mutex 10000", "ReleaseMutex mutex",
                   "CloseHandle mutex"};
const Lines kNotOwned{kCreateLock, "WaitForSingleObject mutex 10000", "CloseHandle mutex"};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SendThenReadFails,
    testing::Values(
        Failure{"no_lock", false, WAIT_OBJECT_0, kGood, {}, {}, {kCreateLock}, false},
        Failure{"timed_out", true, WAIT_TIMEOUT, kGood, {}, {}, kNotOwned, false},
        Failure{"wait_failed", true, WAIT_FAILED, kGood, {}, {}, kNotOwned, false},
        Failure{"abandoned", true, WAIT_ABANDONED, kGood, {}, {}, kOwned, false},
        Failure{"request_fails", true, WAIT_OBJECT_0, kGood, {0, 0, 1}, {}, kOwned, true},
        Failure{"bad_sum", true, WAIT_OBJECT_0, {0x03, 0x10, 0x20, 0xD1}, {}, {}, kOwned, true},
        Failure{"length_above_128", true, WAIT_OBJECT_0, {0x81, 0x10}, {}, {}, kOwned, true},
        Failure{"length_255", true, WAIT_OBJECT_0, {0xFF, 0x10}, {}, {}, kOwned, true},
        Failure{"length_zero", true, WAIT_OBJECT_0, {0x00}, {}, {}, kOwned, true},
        Failure{"length_one", true, WAIT_OBJECT_0, {0x01, 0x10}, {}, {}, kOwned, true},
        Failure{"length_receive_fails", true, WAIT_OBJECT_0, kGood, {}, {1}, kOwned, true},
        Failure{"body_receive_fails", true, WAIT_OBJECT_0, kGood, {}, {0, 1}, kOwned, true},
        Failure{"silent_controller", true, WAIT_OBJECT_0, {}, {}, {}, kOwned, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedLibrary, SendThenReadRefusesNullPointersAndAnUnloadedLibrary) {
  Caller caller;
  std::int32_t count = -77;
  EXPECT_EQ(H8SendCommandThenRead(0x60, 0x10, nullptr, &count), 0);
  EXPECT_EQ(H8SendCommandThenRead(0x60, 0x10, caller.buffer.data(), nullptr), 0);
  bH8Loaded = 0;
  EXPECT_EQ(caller.Call(), 0);
  EXPECT_TRUE(fake::calls.empty());
  EXPECT_EQ(count, -77);
  EXPECT_TRUE(caller.Untouched());
}

TEST_F(LoadedLibrary, CombinedEntryAnswersOneAndDoesNothing) {
  EXPECT_EQ(H8SendCommandWDataThenRead(), 1);
  EXPECT_EQ(H8SendCommandWDataThenRead(0x60, 0x10, nullptr, 5, "anything"), 1);
  bH8Loaded = 0;
  EXPECT_EQ(H8SendCommandWDataThenRead(1), 1);
  EXPECT_TRUE(fake::calls.empty());
}

}  // namespace
