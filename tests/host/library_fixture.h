// Shared set-up for the host tests: a freshly loaded library over the recording fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZELH8w.h"
#include "device/lm78.h"
#include "fake_platform.h"
#include "front/load_state.h"

using Lines = std::vector<std::string>;

// What CreateMutexA must receive on every open of the command lock.
inline const std::string kCreateLock =
    "CreateMutexA ZELH8_Command_Process owner=0 attributes=ok inherit=0 dacl=present,null "
    "revision=1";
inline const std::string kStatusRead = "DeviceIoControl device 12736450 in=34/1 out=1 returned "
                                       "overlapped=none";

// Back to the state of a library just mapped into the process, before attach.
inline void FreshLoad() {
  bH8Loaded = 0;
  hI2C = 0;
  hLM78Device = nullptr;
  fake::Reset();
}

inline void Attach() { EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE); }

inline Lines Bus() { return fake::CallsStartingWith("I2C_"); }

// The calls on the command lock: its creation, and every wait, release and close of it.
inline Lines LockCalls() {
  Lines lock;
  for (const auto& line : fake::calls)
    if (line.find("mutex") != std::string::npos || line.rfind("CreateMutexA", 0) == 0)
      lock.push_back(line);
  return lock;
}

// The library attached with both channels open; the script and the call log start empty.
class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    FreshLoad();
    Attach();
    ASSERT_EQ(H8DLL_loaded(), 1);
    fake::Reset();
  }
};
