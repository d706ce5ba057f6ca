#pragma once

#include <cstddef>

#include "link/wake.h"
#include "os/os.h"

namespace null_platform {

struct Settings {
  bool mutexOpens = true;
  DWORD wait = WAIT_OBJECT_0;
  bool sendFails = false;
  bool deviceFails = false;
  std::uint8_t status = H8_READY_BIT;
  const std::uint8_t* reply = nullptr;  // served to the receives, again and again
  std::size_t replySize = 0;
};

extern Settings settings;
extern std::size_t replyAt;

}  // namespace null_platform
