#include "ZELH8w.h"
#include "front/command_lock.h"
#include "front/load_state.h"
#include "link/frame.h"
#include "os/diagnostic.h"
#include "os/trace.h"

namespace {

constexpr char kSource[] = "H8SendCommandWData";

// The longest text, the sum trace with eight hex digits, has 50 characters.
constexpr std::size_t kTextSize = 64;

bool ValidData(const std::uint8_t* data, std::int32_t count) {
  if (count < 0 || count > H8_MAX_REQUEST_DATA) {
    Diagnose("%s: count %d is outside 0 to %d", kSource, count, H8_MAX_REQUEST_DATA);
    return false;
  }
  if (count == 0 || data != nullptr) return true;
  Diagnose("%s: data is null with count %d", kSource, count);
  return false;
}

// The running sum from 0x100 less the command byte, less each data byte, with a trace of
// each byte and then of the sum. All 32 bits are traced; only the low 8 go into the frame.
std::int32_t TracedSum(std::uint8_t commandByte, const std::uint8_t* data, std::int32_t count) {
  char text[kTextSize];
  std::int32_t sum = 0x100 - commandByte;
  for (std::int32_t i = 0; i < count; ++i) {
    sum -= data[i];
    wsprintfA(text, "The read data is [%x]", static_cast<unsigned>(data[i]));
    DebugTrace(kSource, text);
  }
  wsprintfA(text, "The remaining check sum for the data is [%x]", static_cast<unsigned>(sum));
  DebugTrace(kSource, text);
  return sum;
}

// The transaction proper, with the lock owned: the sum and the frame.
std::int32_t SendWithData(std::int32_t address, std::int32_t command, const std::uint8_t* data,
                          std::int32_t count) {
  DebugTrace(kSource, "past waitforsingobject and starting processing");
  const std::uint8_t commandByte = static_cast<std::uint8_t>(command & 0xFF);
  const std::int32_t sum = TracedSum(commandByte, data, count);
  return H8WriteFrame(address, static_cast<std::uint8_t>(count + H8_MIN_FRAME), commandByte,
                      static_cast<std::uint8_t>(sum & 0xFF), data);
}

}  // namespace

static_assert(H8_MAX_REQUEST_DATA == H8_MAX_DATA, "the public limit matches the frame");

extern "C" std::int32_t ZELH8W_CALL H8SendCommandWData(std::int32_t address,
                                                      std::int32_t command,
                                                      const std::uint8_t* data,
                                                      std::int32_t count) {
  if (!bH8Loaded) {
    Diagnose("%s: not loaded", kSource);
    return 0;
  }
  // A count that the length byte cannot hold is refused before anything is read or sent.
  if (!ValidData(data, count)) return 0;
  DebugTrace(kSource, "in the function");

  // No time limit: a data command waits out any transaction, a whole wake-up included.
  // Abandoned counts as owned: the frame stands on its own, whatever the last owner left.
  const CommandLock lock = AcquireCommandLock(INFINITE, AfterAbandoned::GoOn);
  const std::int32_t result =
      CommandLockOwned(lock.outcome) ? SendWithData(address, command, data, count) : 0;
  ReleaseCommandLock(lock);
  return result;
}
