#include "link/wake.h"

#include "device/lm78.h"
#include "link/frame.h"
#include "os/diagnostic.h"

namespace {

constexpr std::uint8_t kWakeSum = 0x5F;
static_assert(((H8_WAKE_COMMAND + kWakeSum) & 0xFF) == 0, "the wake frame keeps the sum rule");

constexpr int kMaxWakeAttempts = 20;
constexpr DWORD kWakePauseMs = 2000;

bool ControllerReady() {
  std::uint32_t status = 0;
  // A failed read leaves 0: taken as a controller that is still asleep.
  SIOReadByte(H8_STATUS_PORT, &status, IOCTL_SIO_READ_BYTE);
  return (status & H8_READY_BIT) != 0;
}

}  // namespace

void H8WakeController(std::int32_t address) {
  if (ControllerReady()) return;
  for (int attempt = 0; attempt < kMaxWakeAttempts; ++attempt) {
    // A wake frame that did not go out is no reason to stop: the status decides.
    H8WriteFrame(address, H8_MIN_FRAME, H8_WAKE_COMMAND, kWakeSum, nullptr);
    if (ControllerReady()) return;
    Sleep(kWakePauseMs);
  }
  Diagnose("H8WakeController: the status showed no ready bit after %d wake frames; the "
           "request goes out all the same", kMaxWakeAttempts);
}
