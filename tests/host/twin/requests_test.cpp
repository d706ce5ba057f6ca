// The helper's check of what the twin sends, and the twin's check of what comes back:
// bytes in, the verdict and the calls made out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "dll/reply_check.h"
#include "helper/requests.h"

namespace {

using namespace twin;
using Bytes = std::vector<std::uint8_t>;

// The serving thread's last error, as the stand-ins of Windows' keep it.
std::uint32_t threadError = 0;
constexpr LastError kLastError{[](std::uint32_t e) { threadError = e; }, [] { return threadError; }};

struct Calls {
  int loaded = 0, sends = 0, reads = 0;
  std::uint32_t errorAtCall = 0;  // the last error that the DLL's call found
  std::uint32_t errorLeft = 0;    // what a send leaves there (0: none)
  std::int32_t address = 0, command = 0, count = 0;
  Bytes data;
  std::int32_t readResult = 1;
  Bytes reply{0xAA, 0xBB, 0xCC};
  std::int32_t replyCount = 3;
} calls;

std::int32_t Loaded() {
  calls.errorAtCall = threadError;
  return ++calls.loaded, 1;
}
std::int32_t Send(std::int32_t address, std::int32_t command, const std::uint8_t* data,
                  std::int32_t count) {
  ++calls.sends;
  calls.errorAtCall = threadError;
  if (calls.errorLeft) threadError = calls.errorLeft;
  calls.address = address, calls.command = command, calls.count = count;
  calls.data.assign(data, data + (data ? count : 0));
  return 1;
}
std::int32_t Read(std::int32_t address, std::int32_t command, std::uint8_t* buffer,
                  std::int32_t* count) {
  ++calls.reads;
  calls.address = address, calls.command = command;
  std::memcpy(buffer, calls.reply.data(), calls.reply.size());
  *count = calls.replyCount;
  return calls.readResult;
}
constexpr zelh8w::Exports kDll{Loaded, Send, Read};

Bytes Message(std::uint16_t kind, std::int32_t address, std::int32_t command, Bytes data,
              std::uint32_t lastError = 0) {
  Request request{};
  request.lastError = lastError;
  request.header = MakeHeader(static_cast<Kind>(kind));
  request.address = address;
  request.command = command;
  request.count = static_cast<std::int32_t>(data.size());
  Bytes bytes(reinterpret_cast<std::uint8_t*>(&request),
              reinterpret_cast<std::uint8_t*>(&request) + kRequestFixed);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

template <typename T>
void Put(Bytes* bytes, std::size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

struct Answer {
  Reply reply;
  std::uint32_t size;
};

Answer Ask(const Bytes& bytes) {
  calls = Calls{};
  Answer a;
  std::memset(&a.reply, 0x5A, sizeof a.reply);
  a.size = AnswerCall(bytes.empty() ? nullptr : bytes.data(),
                      static_cast<std::uint32_t>(bytes.size()), kDll, kLastError, &a.reply);
  return a;
}

TEST(TwinRequests, BadRequestsAreRefusedWithoutACall) {
  const Bytes send2 = Message(kSend, 0x60, 0x20, {1, 2});
  struct Case {
    const char* what;
    Bytes bytes;
    Status status;
  };
  std::vector<Case> cases = {
      {"nothing", {}, kBadSize},
      {"shorter than the header", Bytes(send2.begin(), send2.begin() + 19), kBadSize},
      {"one data byte missing", Bytes(send2.begin(), send2.end() - 1), kBadSize},
      {"one byte too many", [&] { Bytes b = send2; b.push_back(0); return b; }(), kBadSize},
      {"longer than any request", Bytes(sizeof(Request) + 1, 0), kBadSize},
      {"another magic", [&] { Bytes b = send2; Put<std::uint32_t>(&b, 0, 0x12345678); return b; }(), kBadMagic},
      {"another version", [&] { Bytes b = send2; Put<std::uint16_t>(&b, 4, kVersion + 1); return b; }(), kBadVersion},
      {"unknown kind", Message(0, 0, 0, {}), kBadKind},
      {"kind past the last", Message(kPing + 1, 0, 0, {}), kBadKind},
      {"hello on a call's connection", Message(kHello, 0, 0, {}), kBadKind},
      {"connect on a call's connection", Message(kConnect, 0, 0, {}), kBadKind},
      {"negative count", [&] { Bytes b = Message(kSend, 0x60, 0x20, {}); Put<std::int32_t>(&b, 16, -1); return b; }(), kBadField},
      {"count past 253", Message(kSend, 0x60, 0x20, Bytes(254, 7)), kBadField},
      {"huge count", [&] { Bytes b = Message(kSend, 0x60, 0x20, {}); Put<std::int32_t>(&b, 16, 0x7FFFFFFF); return b; }(), kBadField},
      {"read with data", Message(kRead, 0x60, 0x10, {1}), kBadField},
      {"loaded with data", Message(kLoaded, 0, 0, {1}), kBadField},
      {"loaded with an address", Message(kLoaded, 0x60, 0, {}), kBadField},
      {"loaded with a command", Message(kLoaded, 0, 1, {}), kBadField},
      {"ping asking 127 bytes back", Message(kPing, 0, 127, {}), kBadField},
      {"ping asking less than none", Message(kPing, 0, -1, {}), kBadField},
      {"ping with an address", Message(kPing, 1, 0, {}), kBadField},
      {"ping with a last error", Message(kPing, 0, 0, {}, 5), kBadField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = Ask(c.bytes);
    EXPECT_EQ(kReplyFixed, a.size);
    EXPECT_EQ(c.status, a.reply.status);
    EXPECT_EQ(0, a.reply.result);
    EXPECT_EQ(0, a.reply.count);
    EXPECT_EQ(kMagic, a.reply.header.magic);
    EXPECT_EQ(kVersion, a.reply.header.version);  // ours, for a twin of another version
    EXPECT_EQ(0, calls.loaded + calls.sends + calls.reads);
  }
}

TEST(TwinRequests, ControlKindsOnlyOnTheControlConnection) {
  Request out;
  const Bytes hello = Message(kHello, 0, 0, {});
  EXPECT_EQ(kOk, CheckRequest(hello.data(), static_cast<std::uint32_t>(hello.size()),
                              Connection::kControl, &out));
  const Bytes read = Message(kRead, 0x60, 0x10, {});
  EXPECT_EQ(kBadKind, CheckRequest(read.data(), static_cast<std::uint32_t>(read.size()),
                                   Connection::kControl, &out));
  const Bytes connect = Message(kConnect, 0, 1, {});
  EXPECT_EQ(kBadField, CheckRequest(connect.data(), static_cast<std::uint32_t>(connect.size()),
                                    Connection::kControl, &out));
}

TEST(TwinRequests, CallsReachTheDllWithEveryBit) {
  Answer a = Ask(Message(kSend, 0x160, 0x7FFFFF20, {1, 2}));
  EXPECT_EQ(1, calls.sends);
  EXPECT_EQ(0x160, calls.address);
  EXPECT_EQ(0x7FFFFF20, calls.command);
  EXPECT_EQ((Bytes{1, 2}), calls.data);
  EXPECT_EQ(kOk, a.reply.status);
  EXPECT_EQ(1, a.reply.result);
  EXPECT_EQ(kReplyFixed, a.size);

  a = Ask(Message(kSend, 0x60, 0x20, {}));  // no data: none passed
  EXPECT_EQ(0, calls.count);
  EXPECT_TRUE(calls.data.empty());

  const Bytes full(253, 9);
  a = Ask(Message(kSend, 0x60, 0x20, full));
  EXPECT_EQ(full, calls.data);

  a = Ask(Message(kLoaded, 0, 0, {}));
  EXPECT_EQ(1, calls.loaded);
  EXPECT_EQ(1, a.reply.result);
}

// The DLL's call finds the caller's last error on the helper's thread, and its reply
// carries the one that the call left: kept by a call that sets none, replaced by one that
// sets one, whatever the serving thread held before.
TEST(TwinRequests, TheLastErrorGoesAroundTheCall) {
  struct Case {
    const char* what;
    Bytes request;
    std::uint32_t errorLeft;
    std::uint32_t replied;
  };
  const Case cases[] = {
      {"loaded keeps the caller's", Message(kLoaded, 0, 0, {}, 0x2A380005), 0, 0x2A380005},
      {"a send that sets none keeps it", Message(kSend, 0x60, 0x20, {1}, 0xE0000001), 0, 0xE0000001},
      {"a send that sets one replaces it", Message(kSend, 0x60, 0x20, {1}, 0x2A380004), 183, 183},
      {"a caller's 0 reaches the call", Message(kSend, 0x60, 0x20, {1}, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    threadError = 0x5EEDu;  // what the serving thread held before
    Calls setup;
    setup.errorLeft = c.errorLeft;
    calls = setup;
    Reply reply;
    AnswerCall(c.request.data(), static_cast<std::uint32_t>(c.request.size()), kDll, kLastError,
               &reply);
    EXPECT_EQ(1, reply.result);
    std::uint32_t sent = 0;
    std::memcpy(&sent, c.request.data() + offsetof(Request, lastError), sizeof sent);
    EXPECT_EQ(sent, calls.errorAtCall);
    EXPECT_EQ(c.replied, reply.lastError);
  }
}

TEST(TwinRequests, ReadRepliesCarryThePayloadOnlyWhenItFits) {
  struct Case {
    const char* what;
    std::int32_t result, count;
    std::int32_t replyResult, replyCount;
  };
  const Case cases[] = {
      {"three bytes", 1, 3, 1, 3},
      {"none", 1, 0, 1, 0},
      {"126 bytes", 1, 126, 1, 126},
      {"a count past 126", 1, 127, 0, 0},
      {"a negative count", 1, -1, 0, 0},
      {"a failed read", 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = Calls{};
    const Bytes request = Message(kRead, 0x60, 0x10, {});
    Reply reply;
    Calls setup;
    setup.readResult = c.result;
    setup.replyCount = c.count;
    setup.reply = Bytes(126, 0x44);
    calls = setup;
    const std::uint32_t size = AnswerCall(request.data(), static_cast<std::uint32_t>(request.size()), kDll, kLastError, &reply);
    EXPECT_EQ(c.replyResult, reply.result);
    EXPECT_EQ(c.replyCount, reply.count);
    EXPECT_EQ(kReplyFixed + static_cast<std::uint32_t>(c.replyCount), size);
    EXPECT_TRUE(CallReplyOk(reply, size, kRead));
  }
  const Answer ping = Ask(Message(kPing, 0, 3, {1, 2}));
  EXPECT_EQ(kReplyFixed + 3, ping.size);
  EXPECT_EQ(0, calls.loaded + calls.sends + calls.reads);
}

TEST(TwinReplies, TheTwinTakesOnlyWhatFitsItsRequest) {
  Reply ok{};
  ok.header = MakeHeader(kRead);
  ok.result = 1;
  ok.count = 3;
  EXPECT_TRUE(CallReplyOk(ok, kReplyFixed + 3, kRead));
  EXPECT_FALSE(CallReplyOk(ok, kReplyFixed + 2, kRead));   // shorter than its count
  EXPECT_FALSE(CallReplyOk(ok, kReplyFixed + 3, kSend));   // answers another kind
  Reply big = ok;
  big.count = 127;
  EXPECT_FALSE(CallReplyOk(big, kReplyFixed + 127, kRead));
  Reply odd = ok;
  odd.result = 2;
  EXPECT_FALSE(CallReplyOk(odd, kReplyFixed + 3, kRead));
  Reply refused = ok;
  refused.status = kBadField;
  EXPECT_FALSE(CallReplyOk(refused, kReplyFixed + 3, kRead));
  Reply failedWithPayload = ok;
  failedWithPayload.result = 0;
  EXPECT_FALSE(CallReplyOk(failedWithPayload, kReplyFixed + 3, kRead));
}

TEST(TwinReplies, HelloVerdicts) {
  Reply hello{};
  hello.header = MakeHeader(kHello);
  hello.result = 1234;
  EXPECT_EQ(0u, HelloVerdict(hello, kReplyFixed, 1234));
  EXPECT_EQ(kErrorWrongPeer, HelloVerdict(hello, kReplyFixed, 999));
  EXPECT_EQ(kErrorWrongPeer, HelloVerdict(hello, kReplyFixed - 1, 1234));
  Reply other = hello;
  other.header.version = kVersion + 1;
  EXPECT_EQ(kErrorVersionMismatch, HelloVerdict(other, kReplyFixed, 1234));
  Reply refusedVersion = hello;
  refusedVersion.status = kBadVersion;
  EXPECT_EQ(kErrorVersionMismatch, HelloVerdict(refusedVersion, kReplyFixed, 1234));
  Reply noLibrary = hello;
  noLibrary.status = kNoLibrary;
  noLibrary.result = 126;
  EXPECT_EQ(kErrorLibraryNotLoaded, HelloVerdict(noLibrary, kReplyFixed, 1234));
  Reply stranger = hello;
  stranger.header.magic = 0;
  EXPECT_EQ(kErrorWrongPeer, HelloVerdict(stranger, kReplyFixed, 1234));
}

}  // namespace
