// Shared set-up for the host tests: a freshly loaded library over the scripted fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZELH8w.h"
#include "device/lm78.h"
#include "fake_platform.h"
#include "front/load_state.h"
#include "library_chat.h"

using fake::Answer;
using fake::Chat;
using fake::Join;
using Bytes = std::vector<std::uint8_t>;
using chat::kAbandonedRead;
using chat::kCloseLock;
using chat::kCreateGlobalLock;
using chat::kCreateLock;
using chat::kDeviceOpen;
using chat::kFormatError5;
using chat::kPause;
using chat::kStatusRead;
using chat::kUnlock;
using chat::kUnlockFirst;
using chat::Lock;
using chat::LockFirst;
using chat::LockGlobal;
using chat::Reply;
using chat::ShortFrame;
using chat::Status;
using chat::StatusFails;
using chat::WakeFrame;

// Plays `script`, runs `call` and checks that the library said exactly what the script
// expects; gives the call's result.
template <typename Call>
auto ExpectChat(const Chat& script, Call call) {
  fake::Play(script);
  const auto result = call();
  const std::string differences = fake::Differences(script);
  EXPECT_TRUE(differences.empty()) << differences;
  return result;
}

// Back to the state of a library just mapped into the process, before attach.
inline void FreshLoad() {
  bH8Loaded = 0;
  hI2C = 0;
  hLM78Device = nullptr;
}

inline BOOL Attach() { return DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

// Attach with both channels opening at the first try.
inline const Chat kAttach{{"I2C_Open"},
                          {kDeviceOpen},
                          {"Trace LM78OpenDevice: The LM78 device is open"}};

// The library attached with both channels open.
class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    FreshLoad();
    ASSERT_EQ(ExpectChat(kAttach, Attach), TRUE);
    ASSERT_EQ(H8DLL_loaded(), 1);
  }
};
