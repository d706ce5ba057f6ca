#include "library_fixture.h"
#include "link/wake.h"

namespace {

Chat Repeat(int times, const Chat& round) {
  Chat all;
  for (int i = 0; i < times; ++i) all = Join({all, round});
  return all;
}

// A round that did not see the ready bit: wake frame, status still asleep, pause.
const Chat kAsleepRound = Join({WakeFrame(), Status(0x00), kPause});
const Chat kWakeFrameFails{{"I2C_Send 60 [02]", Answer::Value(1)}};

struct WakeCase {
  const char* name;
  Chat chat;
};

class WakeHandshake : public LoadedLibrary, public testing::WithParamInterface<WakeCase> {};

TEST_P(WakeHandshake, ReadsWakesAndPausesAsTheStatusRequires) {
  ExpectChat(GetParam().chat, [] { H8WakeController(0x60); return 0; });
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WakeHandshake,
    testing::Values(
        WakeCase{"ready_bit_alone", Status(0x40)},
        WakeCase{"all_bits_set", Status(0xFF)},
        WakeCase{"all_but_ready_bit", Join({Status(0xBF), WakeFrame(), Status(0x40)})},
        WakeCase{"ready_after_first_wake", Join({Status(0x00), WakeFrame(), Status(0x40)})},
        WakeCase{"ready_after_third_wake",
                 Join({Status(0x00), Repeat(2, kAsleepRound), WakeFrame(), Status(0x40)})},
        WakeCase{"ready_after_twentieth_wake",
                 Join({Status(0x00), Repeat(19, kAsleepRound), WakeFrame(), Status(0x40)})},
        // Twenty rounds, the last one paused too; then the handshake gives up.
        WakeCase{"never_ready", Join({Status(0x00), Repeat(20, kAsleepRound)})},
        WakeCase{"device_always_failing",
                 Join({StatusFails(), Repeat(20, Join({WakeFrame(), StatusFails(), kPause}))})},
        // A wake frame that did not go out: the status decides all the same.
        WakeCase{"wake_frames_always_failing",
                 Join({Status(0x00), Repeat(20, Join({kWakeFrameFails, Status(0x00), kPause}))})},
        WakeCase{"wake_frame_fails_at_its_command_byte_then_ready",
                 Join({Status(0x00),
                       {{"I2C_Send 60 [02]"}, {"I2C_Send 60 [a1]", Answer::Value(-1)}},
                       Status(0x40)})},
        WakeCase{"wake_frame_fails_at_its_sum_then_asleep_then_ready",
                 Join({Status(0x00),
                       {{"I2C_Send 60 [02]"}, {"I2C_Send 60 [a1]"},
                        {"I2C_Send 60 [5f]", Answer::Value(1)}},
                       Status(0x00), kPause, WakeFrame(), Status(0x40)})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadedLibrary, AddressesOnlyChangeWhereTheWakeFramesGo) {
  ExpectChat(Join({Status(0x00), WakeFrame("60"), Status(0x40)}),
             [] { H8WakeController(0x160); return 0; });
  ExpectChat(Join({Status(0x00), WakeFrame("2a"), Status(0x40)}),
             [] { H8WakeController(0x2A); return 0; });
}

}  // namespace
