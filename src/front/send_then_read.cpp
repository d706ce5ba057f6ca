#include <cstring>

#include "ZELH8w.h"
#include "front/command_lock.h"
#include "front/load_state.h"
#include "link/frame.h"
#include "link/wake.h"
#include "os/diagnostic.h"

namespace {

constexpr char kSource[] = "H8SendCommandThenRead";
constexpr DWORD kLockTimeoutMs = 10000;

// The transaction proper, with the lock owned: wake, request, reply. On success the
// payload is in `buffer` and its length in `*count`; on failure neither is touched.
std::int32_t SendThenRead(std::int32_t address, std::int32_t command, std::uint8_t* buffer,
                          std::int32_t* count) {
  const std::uint8_t commandByte = static_cast<std::uint8_t>(command & 0xFF);
  const std::uint8_t sum = static_cast<std::uint8_t>(0x100 - commandByte);
  H8WakeController(address);

  std::uint8_t length = 0;
  std::uint8_t reply[H8_MAX_REPLY];
  if (!H8WriteFrame(address, H8_MIN_FRAME, commandByte, sum, nullptr)) return 0;
  if (!H8ReadFrame(address, &length, reply)) return 0;
  // The reply's first byte and its sum byte stay with the link.
  const std::int32_t payload = length - H8_MIN_FRAME;
  std::memcpy(buffer, reply + 1, static_cast<std::size_t>(payload));
  *count = payload;
  return 1;
}

}  // namespace

static_assert(H8_MAX_REPLY - H8_MIN_FRAME == H8_MAX_PAYLOAD,
              "the caller's buffer holds the largest payload");

extern "C" std::int32_t ZELH8W_CALL H8SendCommandThenRead(std::int32_t address,
                                                         std::int32_t command,
                                                         std::uint8_t* buffer,
                                                         std::int32_t* count) {
  if (!bH8Loaded) {
    Diagnose("%s: not loaded", kSource);
    return 0;
  }
  if (buffer == nullptr || count == nullptr) {
    Diagnose("%s: buffer or count is null", kSource);
    return 0;
  }

  // Only a clean acquisition goes on. An abandoned lock is ours, but its last owner died in
  // mid-transaction: give it back and let the next call start afresh.
  const CommandLock lock = AcquireCommandLock(kLockTimeoutMs, AfterAbandoned::GiveUp);
  const std::int32_t result = lock.outcome == LockOutcome::Acquired
                                  ? SendThenRead(address, command, buffer, count)
                                  : 0;
  if (lock.outcome == LockOutcome::Abandoned)
    Diagnose("%s: the lock was abandoned by an owner that ended; given back, nothing sent",
             kSource);
  ReleaseCommandLock(lock);
  return result;
}

extern "C" std::int32_t ZELH8W_CALL H8SendCommandWDataThenRead(...) { return 1; }
