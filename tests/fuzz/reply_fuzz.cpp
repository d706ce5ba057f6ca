// Fuzzes the reply path of H8SendCommandThenRead: whatever the controller sends and
// whichever receive fails, the library must not write past its reply buffer (the
// sanitizers watch that) or past 126 bytes of the caller's buffer, must answer 1 exactly
// for the replies that pass the length and sum rules, and must hold exactly the
// conversation that those rules give.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "ZELH8w.h"
#include "device/lm78.h"
#include "fake_platform.h"
#include "front/load_state.h"
#include "library_chat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fake::Answer;
using fake::Chat;

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int32_t kCountBefore = -77;

// The rules, restated independently of the library: the conversation that a ready
// controller sending `stream` makes, and whether the call succeeds.
struct Expected {
  Chat chat;
  bool accepted = false;
};

Expected Reference(const Bytes& stream, bool lengthFails, bool bodyFails) {
  // The same for every input: lock, ready status, request.
  static const Chat kBefore = fake::Join(
      {chat::Lock("10000"), chat::Status(0x40), chat::ShortFrame("60", "10", "f0")});
  Expected expected;
  expected.chat = kBefore;
  auto add = [&expected](const std::string& call, Answer answer) {
    expected.chat.push_back({call, std::move(answer)});
  };
  const Answer silent = Answer::Value(1);
  if (lengthFails || stream.empty()) {
    add("I2C_Receive 60 1", silent);
  } else {
    const std::size_t length = stream[0];
    add("I2C_Receive 60 1", Answer::Bytes({stream[0]}));
    if (length >= 2 && length <= 128) {
      const bool complete = !bodyFails && stream.size() - 1 >= length;
      add("I2C_Receive 60 " + std::to_string(length),
          complete ? Answer::Bytes({stream.begin() + 1, stream.begin() + 1 + length}) : silent);
      unsigned total = 0;
      for (std::size_t i = 1; complete && i <= length; ++i) total += stream[i];
      expected.accepted = complete && (length == 2 || total % 256 == 0);
    }
  }
  expected.chat.insert(expected.chat.end(), chat::kUnlock.begin(), chat::kUnlock.end());
  return expected;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "reply_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size == 0) return 0;
  const bool lengthFails = input[0] & 1;
  const bool bodyFails = input[0] & 2;
  const Bytes stream(input + 1, input + size);
  const Expected expected = Reference(stream, lengthFails, bodyFails);

  bH8Loaded = 1;
  hLM78Device = fake::kDevice;
  fake::Play(expected.chat);
  std::array<std::uint8_t, H8_MAX_PAYLOAD + 64> buffer;
  buffer.fill(kUntouched);
  std::int32_t count = kCountBefore;
  const std::int32_t result = H8SendCommandThenRead(0x60, 0x10, buffer.data(), &count);

  const std::string differences = fake::Differences(expected.chat);
  if (!differences.empty()) std::fprintf(stderr, "%s", differences.c_str());
  Check(differences.empty(), "the conversation differs from the rules");
  Check(result == (expected.accepted ? 1 : 0), "the result differs from the rules");
  if (result == 1) {
    Check(count >= 0 && count <= H8_MAX_PAYLOAD && count == stream[0] - 2, "wrong count");
    for (std::int32_t i = 0; i < count; ++i) Check(buffer[i] == stream[i + 2], "wrong payload");
  } else {
    Check(count == kCountBefore, "count written on failure");
  }
  const std::size_t written = result == 1 ? static_cast<std::size_t>(count) : 0;
  for (std::size_t i = written; i < buffer.size(); ++i)
    Check(buffer[i] == kUntouched, "buffer written past the payload");
  return 0;
}
