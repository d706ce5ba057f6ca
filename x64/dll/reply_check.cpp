#include "reply_check.h"

namespace twin {

namespace {

bool HeaderFits(const Reply& reply, std::uint32_t size, Kind kind) {
  return size >= kReplyFixed && reply.header.magic == kMagic &&
         reply.header.version == kVersion && reply.header.kind == kind;
}

}  // namespace

std::uint32_t HelloVerdict(const Reply& reply, std::uint32_t size, std::uint32_t pid) {
  if (size < kReplyFixed || reply.header.magic != kMagic) return kErrorWrongPeer;
  if (reply.header.version != kVersion || reply.status == kBadVersion) return kErrorVersionMismatch;
  if (reply.header.kind != kHello || size != kReplyFixed) return kErrorWrongPeer;
  if (reply.status == kNoLibrary) return kErrorLibraryNotLoaded;
  if (reply.status != kOk || reply.count != 0) return kErrorHelperRefused;
  return static_cast<std::uint32_t>(reply.result) == pid ? 0 : kErrorWrongPeer;
}

bool ControlReplyOk(const Reply& reply, std::uint32_t size, Kind kind) {
  return HeaderFits(reply, size, kind) && size == kReplyFixed && reply.status == kOk &&
         reply.count == 0;
}

bool CallReplyOk(const Reply& reply, std::uint32_t size, Kind kind) {
  if (!HeaderFits(reply, size, kind) || reply.status != kOk) return false;
  if (reply.result != 0 && reply.result != 1) return false;
  const std::int32_t count = reply.count;
  if (kind != kRead || reply.result == 0) return count == 0 && size == kReplyFixed;
  return count >= 0 && count <= kMaxPayload &&
         size == kReplyFixed + static_cast<std::uint32_t>(count);
}

}  // namespace twin
