// Fuzzes the reply path of H8SendCommandThenRead: whatever the controller sends and
// whichever receive fails, the library must not write past its reply buffer (the
// sanitizers watch that) or past 126 bytes of the caller's buffer, and must answer 1
// exactly for the replies that pass the length and sum rules.
#include <array>
#include <cstdlib>

#include "ZELH8w.h"
#include "device/lm78.h"
#include "fake_platform.h"
#include "front/load_state.h"

namespace {

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int32_t kCountBefore = -77;

// The rules, restated independently of the library.
bool Acceptable(const std::vector<std::uint8_t>& reply, bool lengthFails, bool bodyFails) {
  if (lengthFails || reply.empty()) return false;
  const std::size_t length = reply[0];
  if (length < 2 || length > 128 || bodyFails || reply.size() - 1 < length) return false;
  if (length == 2) return true;
  unsigned total = 0;
  for (std::size_t i = 1; i <= length; ++i) total += reply[i];
  return total % 256 == 0;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size == 0) return 0;
  const bool lengthFails = input[0] & 1;
  const bool bodyFails = input[0] & 2;
  std::vector<std::uint8_t> reply(input + 1, input + size);

  fake::Reset();
  fake::script.reply = reply;
  fake::script.receive = {lengthFails ? 1 : 0, bodyFails ? 1 : 0};
  bH8Loaded = 1;
  hLM78Device = fake::kDevice;

  std::array<std::uint8_t, H8_MAX_PAYLOAD + 64> buffer;
  buffer.fill(kUntouched);
  std::int32_t count = kCountBefore;
  const std::int32_t result = H8SendCommandThenRead(0x60, 0x10, buffer.data(), &count);

  Check(result == (Acceptable(reply, lengthFails, bodyFails) ? 1 : 0));
  if (result == 1) {
    Check(count >= 0 && count <= H8_MAX_PAYLOAD && count == reply[0] - 2);
    for (std::int32_t i = 0; i < count; ++i) Check(buffer[i] == reply[i + 2]);
  } else {
    Check(count == kCountBefore);
  }
  const std::size_t written = result == 1 ? static_cast<std::size_t>(count) : 0;
  for (std::size_t i = written; i < buffer.size(); ++i) Check(buffer[i] == kUntouched);
  return 0;
}
