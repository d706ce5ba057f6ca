#include "ZELH8w.h"
#include "front/command_lock.h"
#include "front/load_state.h"
#include "link/frame.h"

namespace {

constexpr char kSource[] = "H8SendCommandWData";

// The longest text, the sum trace with eight hex digits, has 50 characters.
constexpr std::size_t kTextSize = 64;

bool ValidData(const std::uint8_t* data, std::int32_t count) {
  if (count < 0 || count > H8_MAX_REQUEST_DATA) return false;
  return count == 0 || data != nullptr;
}

}  // namespace

static_assert(H8_MAX_REQUEST_DATA == H8_MAX_DATA, "the public limit matches the frame");

extern "C" std::int32_t ZELH8W_CALL H8SendCommandWData(std::int32_t address,
                                                      std::int32_t command,
                                                      const std::uint8_t* data,
                                                      std::int32_t count) {
  if (!bH8Loaded) return 0;
  // A count that the length byte cannot hold is refused before anything is read or sent.
  if (!ValidData(data, count)) return 0;
  DebugTrace(kSource, "in the function");

  HANDLE lock = OpenCommandLock();
  if (lock == nullptr) return 0;
  // No time limit: a data command waits out any transaction, a whole wake-up included.
  if (!CommandLockOwned(WaitForSingleObject(lock, INFINITE))) {
    CloseCommandLock(lock, false);
    return 0;
  }
  DebugTrace(kSource, "past waitforsingobject and starting processing");

  char text[kTextSize];
  const std::uint8_t commandByte = static_cast<std::uint8_t>(command & 0xFF);
  std::int32_t sum = 0x100 - commandByte;
  for (std::int32_t i = 0; i < count; ++i) {
    sum -= data[i];
    wsprintfA(text, "The read data is [%x]", static_cast<unsigned>(data[i]));
    DebugTrace(kSource, text);
  }
  // All 32 bits are shown; only the low 8 go into the frame.
  wsprintfA(text, "The remaining check sum for the data is [%x]", static_cast<unsigned>(sum));
  DebugTrace(kSource, text);

  const std::int32_t result =
      H8WriteFrame(address, static_cast<std::uint8_t>(count + H8_MIN_FRAME), commandByte,
                   static_cast<std::uint8_t>(sum & 0xFF), data);
  CloseCommandLock(lock, true);
  return result;
}
