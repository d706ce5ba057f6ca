#include "library_fixture.h"
#include "link/wake.h"

namespace {

struct Counts {
  std::size_t reads, wakeFrames, pauses;
  bool operator==(const Counts& o) const {
    return reads == o.reads && wakeFrames == o.wakeFrames && pauses == o.pauses;
  }
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.reads << " reads, " << c.wakeFrames << " wake frames, " << c.pauses
             << " pauses";
}

Counts Observed() {
  return {fake::CallsStartingWith("DeviceIoControl").size(),
          fake::CallsStartingWith("I2C_Send 60 02").size(),
          fake::CallsStartingWith("Sleep 2000").size()};
}

std::deque<fake::DeviceAnswer> Statuses(std::initializer_list<std::uint8_t> bytes) {
  std::deque<fake::DeviceAnswer> answers;
  for (std::uint8_t byte : bytes) answers.push_back({true, byte});
  return answers;
}

// Asleep at the first read and after each of the first k - 1 wake frames, then ready.
std::deque<fake::DeviceAnswer> ReadyAfterWake(int k) {
  std::deque<fake::DeviceAnswer> answers(static_cast<std::size_t>(k), fake::DeviceAnswer{true, 0});
  answers.push_back({true, 0x40});
  return answers;
}

struct WakeCase {
  const char* name;
  std::deque<fake::DeviceAnswer> statuses;  // then `later`
  fake::DeviceAnswer later;
  bool wakeFramesFail;
  Counts expected;
};

class WakeHandshake : public LoadedLibrary, public testing::WithParamInterface<WakeCase> {};

TEST_P(WakeHandshake, ReadsWakesAndPausesAsOftenAsTheStatusRequires) {
  const WakeCase& c = GetParam();
  fake::script.device = c.statuses;
  fake::script.deviceDefault = c.later;
  if (c.wakeFramesFail) fake::script.send.assign(100, 1);
  H8WakeController(0x60);
  EXPECT_EQ(Observed(), c.expected);
}

const fake::DeviceAnswer kAsleep{true, 0x00};
const fake::DeviceAnswer kFailing{false, 0, 31};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WakeHandshake,
    testing::Values(
        WakeCase{"ready_bit_alone", Statuses({0x40}), kAsleep, false, {1, 0, 0}},
        WakeCase{"all_bits_set", Statuses({0xFF}), kAsleep, false, {1, 0, 0}},
        WakeCase{"all_but_ready_bit", Statuses({0xBF, 0x40}), kAsleep, false, {2, 1, 0}},
        WakeCase{"ready_after_first_wake", ReadyAfterWake(1), kAsleep, false, {2, 1, 0}},
        WakeCase{"ready_after_third_wake", ReadyAfterWake(3), kAsleep, false, {4, 3, 2}},
        WakeCase{"ready_after_twentieth_wake", ReadyAfterWake(20), kAsleep, false, {21, 20, 19}},
        WakeCase{"never_ready", {}, kAsleep, false, {21, 20, 20}},
        WakeCase{"device_always_failing", {}, kFailing, false, {21, 20, 20}},
        WakeCase{"wake_frames_always_failing", {}, kAsleep, true, {21, 20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedLibrary, WakeAfterTheThirdFrameInOrder) {
  fake::script.device = ReadyAfterWake(3);
  H8WakeController(0x160);
  Lines shape;
  for (const auto& line : fake::calls) {
    if (line.rfind("DeviceIoControl", 0) == 0) shape.push_back(line == kStatusRead ? "read" : line);
    else if (line.rfind("I2C_", 0) == 0 || line.rfind("Sleep", 0) == 0) shape.push_back(line);
  }
  const Lines wake{"I2C_Send 60 02", "I2C_Send 60 a1", "I2C_Send 60 5f"};
  Lines expected{"read"};
  for (int attempt = 1; attempt <= 3; ++attempt) {
    expected.insert(expected.end(), wake.begin(), wake.end());
    expected.push_back("read");
    if (attempt < 3) expected.push_back("Sleep 2000");
  }
  EXPECT_EQ(shape, expected);
}

TEST_F(LoadedLibrary, FailedWakeFramesStillReadAndPause) {
  fake::script.deviceDefault = {true, 0};
  fake::script.send.assign(100, 1);
  H8WakeController(0x60);
  // Each failed frame stops at its length byte; the status read and the pause follow.
  EXPECT_EQ(fake::CallsStartingWith("I2C_Send").size(), 20u);
}

TEST_F(LoadedLibrary, AddressesOnlyChangeWhereTheWakeFramesGo) {
  fake::script.device = Statuses({0, 0x40, 0, 0x40});
  H8WakeController(0x60);
  H8WakeController(0x2A);
  EXPECT_EQ(fake::CallsStartingWith("DeviceIoControl"), Lines(4, kStatusRead));
  EXPECT_EQ(Bus(), (Lines{"I2C_Send 60 02", "I2C_Send 60 a1", "I2C_Send 60 5f",
                          "I2C_Send 2a 02", "I2C_Send 2a a1", "I2C_Send 2a 5f"}));
}

}  // namespace
