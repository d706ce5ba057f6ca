#include <climits>

#include "library_fixture.h"

namespace {

const std::string kSource = "Trace H8SendCommandWData: ";

struct FrameCase {
  const char* name;
  std::int32_t command;
  std::vector<std::uint8_t> data;
  Lines sends;
  Lines valueTraces;  // the byte traces, then the sum trace
};

class SendWithData : public LoadedLibrary, public testing::WithParamInterface<FrameCase> {};

TEST_P(SendWithData, SumsTracesAndWritesTheFrame) {
  const FrameCase& c = GetParam();
  const std::uint8_t* data = c.data.empty() ? nullptr : c.data.data();
  EXPECT_EQ(H8SendCommandWData(0x60, c.command, data, static_cast<std::int32_t>(c.data.size())),
            1);
  EXPECT_EQ(Bus(), c.sends);
  Lines traces = fake::CallsStartingWith(kSource);
  ASSERT_GE(traces.size(), 2u);
  traces.erase(traces.begin(), traces.begin() + 2);  // "in the function", "past ..."
  for (auto& line : traces) line.erase(0, kSource.size());
  EXPECT_EQ(traces, c.valueTraces);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SendWithData,
    testing::Values(
        FrameCase{"two_bytes", 0x10, {0x01, 0x02},
                  {"I2C_Send 60 04", "I2C_Send 60 10", "I2C_Send 60 01 02", "I2C_Send 60 ed"},
                  {"The read data is [1]", "The read data is [2]",
                   "The remaining check sum for the data is [ed]"}},
        FrameCase{"worked_frame", 0x20, {0x01, 0x02},
                  {"I2C_Send 60 04", "I2C_Send 60 20", "I2C_Send 60 01 02", "I2C_Send 60 dd"},
                  {"The read data is [1]", "The read data is [2]",
                   "The remaining check sum for the data is [dd]"}},
        FrameCase{"no_data", 0x00, {},
                  {"I2C_Send 60 02", "I2C_Send 60 00", "I2C_Send 60 00"},
                  {"The remaining check sum for the data is [100]"}},
        FrameCase{"upper_command_bits_ignored", 0x1A5, {},
                  {"I2C_Send 60 02", "I2C_Send 60 a5", "I2C_Send 60 5b"},
                  {"The remaining check sum for the data is [5b]"}},
        FrameCase{"sum_below_zero", 0x80, {0xFF, 0xFF},
                  {"I2C_Send 60 04", "I2C_Send 60 80", "I2C_Send 60 ff ff", "I2C_Send 60 82"},
                  {"The read data is [ff]", "The read data is [ff]",
                   "The remaining check sum for the data is [fffffe82]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedLibrary, SendWithDataWholeTransactionInOrder) {
  const std::uint8_t data[] = {0x01, 0x02};
  EXPECT_EQ(H8SendCommandWData(0x160, 0x10, data, 2), 1);
  EXPECT_EQ(fake::calls,
            (Lines{kSource + "in the function", kCreateLock, "WaitForSingleObject mutex INFINITE",
                   kSource + "past waitforsingobject and starting processing",
                   kSource + "The read data is [1]", kSource + "The read data is [2]",
                   kSource + "The remaining check sum for the data is [ed]", "I2C_Send 60 04",
                   "I2C_Send 60 10", "I2C_Send 60 01 02", "I2C_Send 60 ed",
                   "ReleaseMutex mutex", "CloseHandle mutex"}));
}

TEST_F(LoadedLibrary, SendWithDataCarriesTwoHundredFiftyThreeBytesInOneSend) {
  std::vector<std::uint8_t> data(253);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(H8SendCommandWData(0x60, 0x01, data.data(), 253), 1);
  const Lines sends = Bus();
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0], "I2C_Send 60 ff");
  EXPECT_EQ(sends[2].substr(0, 20), "I2C_Send 60 00 01 02");
  // 0x100 - 1 - (0 + 1 + ... + 252) = -31623, whose low byte is 0x79.
  EXPECT_EQ(sends[3], "I2C_Send 60 79");
  EXPECT_EQ(fake::calls[fake::calls.size() - 7],
            kSource + "The remaining check sum for the data is [ffff8479]");
}

struct Refusal {
  const char* name;
  bool loaded;
  bool nullData;
  std::int32_t count;
};

class SendWithDataRefuses : public LoadedLibrary, public testing::WithParamInterface<Refusal> {};

TEST_P(SendWithDataRefuses, WithoutLockBusOrReadingData) {
  const Refusal& c = GetParam();
  if (!c.loaded) bH8Loaded = 0;
  // A null pointer: any read of the data would fault.
  const std::uint8_t one = 1;
  EXPECT_EQ(H8SendCommandWData(0x60, 0x10, c.nullData ? nullptr : &one, c.count), 0);
  EXPECT_TRUE(fake::calls.empty()) << fake::calls.front();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SendWithDataRefuses,
    testing::Values(Refusal{"not_loaded", false, false, 1},
                    Refusal{"not_loaded_null_data", false, true, 0},
                    Refusal{"count_negative", true, true, -1},
                    Refusal{"count_most_negative", true, true, INT_MIN},
                    Refusal{"count_254", true, true, 254},
                    Refusal{"count_largest", true, true, INT_MAX},
                    Refusal{"null_data_with_count", true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LockCase {
  const char* name;
  bool mutexOpens;
  DWORD wait;
  std::deque<std::int32_t> sendResults;
  std::int32_t result;
  Lines lockCalls;
  std::size_t sends;
};

class SendWithDataLock : public LoadedLibrary, public testing::WithParamInterface<LockCase> {};

TEST_P(SendWithDataLock, OwnsTheLockForTheFrameAndGivesItBack) {
  const LockCase& c = GetParam();
  fake::script.mutexOpens = c.mutexOpens;
  fake::script.wait = {c.wait};
  fake::script.send = c.sendResults;
  const std::uint8_t data[] = {0x01, 0x02};
  EXPECT_EQ(H8SendCommandWData(0x60, 0x10, data, 2), c.result);
  EXPECT_EQ(LockCalls(), c.lockCalls);
  EXPECT_EQ(Bus().size(), c.sends);
  if (c.sends == 0) EXPECT_EQ(fake::CallsStartingWith(kSource).size(), 1u);
}

const Lines kOwned{kCreateLock, "WaitForSingleObject mutex INFINITE", "ReleaseMutex mutex",
                   "CloseHandle mutex"};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SendWithDataLock,
    testing::Values(
        LockCase{"acquired", true, WAIT_OBJECT_0, {}, 1, kOwned, 4},
        LockCase{"abandoned_is_owned", true, WAIT_ABANDONED, {}, 1, kOwned, 4},
        LockCase{"frame_fails", true, WAIT_OBJECT_0, {0, 1}, 0, kOwned, 2},
        LockCase{"wait_failed", true, WAIT_FAILED, {}, 0,
                 {kCreateLock, "WaitForSingleObject mutex INFINITE", "CloseHandle mutex"}, 0},
        LockCase{"no_lock", false, WAIT_OBJECT_0, {}, 0, {kCreateLock}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
