#include "requests.h"

#include <cstring>

namespace twin {

namespace {

bool KindAllowed(std::uint16_t kind, Connection connection) {
  if (connection == Connection::kControl) return kind == kHello || kind == kConnect;
  return kind == kLoaded || kind == kSend || kind == kRead || kind == kPing;
}

}  // namespace

Status CheckRequest(const std::uint8_t* bytes, std::uint32_t size, Connection connection,
                    Request* out) {
  std::memset(out, 0, sizeof *out);
  if (bytes == nullptr || size < kRequestFixed || size > sizeof(Request)) return kBadSize;
  std::memcpy(out, bytes, kRequestFixed);
  if (out->header.magic != kMagic) return kBadMagic;
  if (out->header.version != kVersion) return kBadVersion;
  if (!KindAllowed(out->header.kind, connection)) return kBadKind;
  const bool carriesData = out->header.kind == kSend || out->header.kind == kPing;
  const std::int32_t count = out->count;
  if (carriesData ? count < 0 || count > kMaxData : count != 0) return kBadField;
  if (size != kRequestFixed + static_cast<std::uint32_t>(count)) return kBadSize;
  const bool call = out->header.kind == kLoaded || out->header.kind == kSend ||
                    out->header.kind == kRead;
  if (!call && out->lastError != 0) return kBadField;
  // The address and command of a call keep all their bits, as the DLL takes them; those
  // of the other kinds mean nothing and must be 0, but for a ping's reply size.
  switch (out->header.kind) {
    case kSend:
    case kRead:
      break;
    case kPing:
      if (out->address != 0 || out->command < 0 || out->command > kMaxPayload) return kBadField;
      break;
    default:
      if (out->address != 0 || out->command != 0) return kBadField;
  }
  std::memcpy(out->data, bytes + kRequestFixed, static_cast<std::size_t>(count));
  return kOk;
}

std::uint32_t PlainReply(Kind kind, Status status, std::int32_t result, Reply* reply) {
  std::memset(reply, 0, kReplyFixed);
  reply->header = MakeHeader(kind);
  reply->status = status;
  reply->result = result;
  return kReplyFixed;
}

std::uint32_t AnswerCall(const std::uint8_t* bytes, std::uint32_t size,
                         const zelh8w::Exports& dll, const LastError& lastError, Reply* reply) {
  Request request;
  const Status status = CheckRequest(bytes, size, Connection::kCall, &request);
  const Kind kind = static_cast<Kind>(request.header.kind);
  if (status != kOk) return PlainReply(kind, status, 0, reply);
  if (kind == kPing) {
    const std::uint32_t fixed = PlainReply(kind, kOk, 1, reply);
    reply->count = request.command;
    std::memset(reply->payload, 0, static_cast<std::size_t>(request.command));
    return fixed + static_cast<std::uint32_t>(request.command);
  }
  // Room past the 126 bytes: a DLL that wrote more would still stay in bounds here.
  std::uint8_t buffer[256];
  std::int32_t count = 0;
  std::int32_t result = 0;
  lastError.set(request.lastError);
  switch (kind) {
    case kLoaded:
      result = dll.loaded();
      break;
    case kSend:
      result = dll.send(request.address, request.command, request.count ? request.data : nullptr,
                        request.count);
      break;
    default:  // kRead
      result = dll.read(request.address, request.command, buffer, &count);
      break;
  }
  const std::uint32_t error = lastError.get();
  const bool payload = kind == kRead && result == 1 && count >= 0 && count <= kMaxPayload;
  if (kind == kRead && !payload) result = 0;
  std::uint32_t replySize = PlainReply(kind, kOk, result, reply);
  reply->lastError = error;
  if (payload) {
    reply->count = count;
    std::memcpy(reply->payload, buffer, static_cast<std::size_t>(count));
    replySize += static_cast<std::uint32_t>(count);
  }
  return replySize;
}

}  // namespace twin
