#include "ZELH8w.h"
#include "front/command_lock.h"
#include "front/load_state.h"
#include "link/frame.h"
#include "link/wake.h"

namespace {

constexpr DWORD kLockTimeoutMs = 10000;

}  // namespace

static_assert(H8_MAX_REPLY - H8_MIN_FRAME == H8_MAX_PAYLOAD,
              "the caller's buffer holds the largest payload");

extern "C" std::int32_t ZELH8W_CALL H8SendCommandThenRead(std::int32_t address,
                                                         std::int32_t command,
                                                         std::uint8_t* buffer,
                                                         std::int32_t* count) {
  if (!bH8Loaded) return 0;
  if (buffer == nullptr || count == nullptr) return 0;

  HANDLE lock = OpenCommandLock();
  if (lock == nullptr) return 0;
  const DWORD wait = WaitForSingleObject(lock, kLockTimeoutMs);
  if (wait != WAIT_OBJECT_0) {
    // An abandoned lock is ours, but its last owner died in mid-transaction: give it back
    // and let the next call start afresh.
    CloseCommandLock(lock, CommandLockOwned(wait));
    return 0;
  }

  const std::uint8_t commandByte = static_cast<std::uint8_t>(command & 0xFF);
  const std::uint8_t sum = static_cast<std::uint8_t>(0x100 - commandByte);
  H8WakeController(address);

  std::int32_t result = 0;
  std::uint8_t length = 0;
  std::uint8_t reply[H8_MAX_REPLY];
  if (H8WriteFrame(address, H8_MIN_FRAME, commandByte, sum, nullptr) &&
      H8ReadFrame(address, &length, reply)) {
    // The reply's first byte and its sum byte stay with the link.
    const std::int32_t payload = length - H8_MIN_FRAME;
    std::memcpy(buffer, reply + 1, static_cast<std::size_t>(payload));
    *count = payload;
    result = 1;
  }
  CloseCommandLock(lock, true);
  return result;
}

extern "C" std::int32_t ZELH8W_CALL H8SendCommandWDataThenRead(...) { return 1; }
