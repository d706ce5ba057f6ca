// Fuzzes the helper's answer to a message from the twin: whatever arrives, the helper
// must not read or write out of bounds (AddressSanitizer watches), must call the DLL only
// with arguments in their range, and must write a reply that the twin would take. The same
// bytes taken as a reply: the twin accepts none whose payload it could not copy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dll/reply_check.h"
#include "helper/requests.h"

namespace {

using namespace twin;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "twin_request_fuzz: %s\n", what);
  std::abort();
}

std::int32_t Loaded() { return 1; }

std::int32_t Send(std::int32_t, std::int32_t, const std::uint8_t* data, std::int32_t count) {
  Require(count >= 0 && count <= kMaxData && (count == 0 || data), "send with a bad count or data");
  volatile std::uint8_t sum = 0;
  for (std::int32_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
  return 1;
}

std::int32_t Read(std::int32_t address, std::int32_t, std::uint8_t* buffer, std::int32_t* count) {
  Require(buffer && count, "read without a buffer or count");
  // The address's low bits pick how the stand-in behaves, a misbehaving DLL included.
  const std::int32_t lengths[] = {0, 3, kMaxPayload, kMaxPayload + 1, -1};
  const std::int32_t length = lengths[static_cast<std::uint32_t>(address) % 5];
  for (std::int32_t i = 0; i < kMaxPayload && i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i);
  *count = length;
  return 1;
}

constexpr zelh8w::Exports kDll{Loaded, Send, Read};

std::uint32_t threadError = 0;
constexpr LastError kLastError{[](std::uint32_t e) { threadError = e; }, [] { return threadError; }};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the message is caught.
  std::vector<std::uint8_t> message(data, data + size);
  Reply reply;
  const std::uint32_t replySize =
      AnswerCall(message.empty() ? nullptr : message.data(), static_cast<std::uint32_t>(size), kDll, kLastError, &reply);
  Require(replySize >= kReplyFixed && replySize <= sizeof(Reply), "a reply of a bad size");
  Require(reply.header.magic == kMagic && reply.header.version == kVersion, "a reply without our header");
  const Kind kind = static_cast<Kind>(reply.header.kind);
  if (reply.status == kOk && kind != kPing) Require(CallReplyOk(reply, replySize, kind), "an ok reply the twin refuses");
  if (reply.status != kOk) Require(replySize == kReplyFixed && reply.result == 0, "a refusal with a result");
  Request checked;
  CheckRequest(message.empty() ? nullptr : message.data(), static_cast<std::uint32_t>(size),
               Connection::kControl, &checked);

  // The same bytes as a reply to the twin: what it accepts it can copy without overrun.
  Reply strange;
  std::memset(&strange, 0, sizeof strange);
  std::memcpy(&strange, data, size < sizeof strange ? size : sizeof strange);
  const std::uint32_t strangeSize = static_cast<std::uint32_t>(size);
  for (Kind call : {kLoaded, kSend, kRead}) {
    if (!CallReplyOk(strange, strangeSize, call)) continue;
    Require(strange.result == 0 || strange.result == 1, "a result beyond 0 and 1 accepted");
    Require(strange.count >= 0 && strange.count <= kMaxPayload &&
                strangeSize == kReplyFixed + static_cast<std::uint32_t>(strange.count),
            "a payload that does not fit accepted");
  }
  return 0;
}
