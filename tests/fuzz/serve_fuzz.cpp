// Fuzzes h8cmd serve's request handling: whatever arrives on its input, the bridge must
// not crash or throw, must never hand the exports a value outside their range, and must
// write exactly one reply line per input line, each a JSON object whose `ok` and `error`
// follow the protocol (an id of null exactly for lines it could not read).
//
// The first input byte picks what the stand-in exports answer; the rest is the stream.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "h8cmd/serve.h"

namespace {

std::uint8_t script = 0;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "serve_fuzz: %s\n", what);
  std::abort();
}

bool IsByte(int32_t value) { return value >= 0 && value <= 0xFF; }

int32_t Loaded() { return script & 1 ? 0 : 1; }

int32_t Send(int32_t address, int32_t command, const std::uint8_t* data, int32_t count) {
  Require(IsByte(address) && IsByte(command), "send with an address or command beyond a byte");
  Require(count >= 0 && count <= H8_MAX_DATA && data != nullptr, "send with a bad count or data");
  volatile std::uint8_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
  return script & 2 ? 0 : 1;
}

int32_t Read(int32_t address, int32_t command, std::uint8_t* buffer, int32_t* count) {
  Require(IsByte(address) && IsByte(command), "read with an address or command beyond a byte");
  Require(buffer != nullptr && count != nullptr, "read without a buffer or count");
  if (script & 4) return 0;
  // A well-behaved library writes at most 126 bytes; the count it reports may still be
  // anything here, and the bridge must not hand out more than it has.
  const int32_t lengths[] = {0, 3, H8_MAX_PAYLOAD, H8_MAX_PAYLOAD + 1, -1};
  const int32_t length = lengths[(script >> 3) % 5];
  for (int32_t i = 0; i < H8_MAX_PAYLOAD && i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i);
  *count = length;
  return 1;
}

constexpr zelh8w::Exports kExports{Loaded, Send, Read};

void CheckReply(const std::string& text) {
  const auto reply = nlohmann::json::parse(text, nullptr, false);
  Require(reply.is_object(), "a reply that is not a JSON object");
  Require(reply.contains("ok") && reply["ok"].is_boolean(), "a reply without a boolean ok");
  if (reply["ok"]) {
    Require(!reply.contains("error"), "a success with an error");
    return;
  }
  Require(reply.contains("error") && reply["error"].is_string() && reply.contains("message"),
          "a failure without error and message");
  const std::string error = reply["error"];
  Require(error == "bad-json" || error == "bad-request" || error == "not-loaded" ||
              error == "call-failed",
          "an error outside the documented list");
  if (error == "bad-json") Require(reply.contains("id") && reply["id"].is_null(), "bad-json without id null");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  script = data[0];
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  // Each line alone, straight to the handler: an exception here is a finding.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < stream.size(); ++lines) {
    std::size_t end = stream.find('\n', at);
    if (end == std::string::npos) end = stream.size();
    CheckReply(h8cmd::serve::Reply(stream.substr(at, end - at), kExports));
    at = end + 1;
  }

  // The whole stream through the loop: one reply line per line.
  std::FILE* in = fmemopen(const_cast<char*>(stream.data()), stream.size(), "rb");
  char* written = nullptr;
  std::size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  Require(out != nullptr, "open_memstream");
  if (in) {  // fmemopen refuses an empty buffer
    h8cmd::serve::Serve(in, out, kExports);
    std::fclose(in);
  }
  std::fclose(out);
  const std::string replies(written, writtenSize);
  std::free(written);
  std::size_t replyLines = 0;
  for (std::size_t at = 0; at < replies.size(); ++replyLines) {
    const std::size_t end = replies.find('\n', at);
    Require(end != std::string::npos, "a reply without its line end");
    CheckReply(replies.substr(at, end - at));
    at = end + 1;
  }
  Require(replyLines == lines, "not one reply per line");
  return 0;
}
