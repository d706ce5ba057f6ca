// The helper's answer to one message from the twin, as a pure function of the bytes that
// arrived: every field is checked before use, as if it came from a stranger, so that no
// message makes the helper read or write out of bounds or pass the DLL a bad argument.
#pragma once

#include <cstdint>

#include "../shared/twin_protocol.h"
#include "zelh8w_exports.h"

namespace twin {

enum class Connection { kControl, kCall };

// kOk with the request copied into `out` (data beyond `count` zeroed), or why not.
Status CheckRequest(const std::uint8_t* bytes, std::uint32_t size, Connection connection,
                    Request* out);

// The serving thread's last error: Windows' own in the helper, a stand-in in the host tests.
struct LastError {
  void (*set)(std::uint32_t);
  std::uint32_t (*get)();
};

// Answers a message of a calling thread's connection: the checked request's call into
// the DLL, or the refusal. Around a call, the request's last error is set right before it
// and the one it left is read right after, into the reply. Returns the size of the reply.
std::uint32_t AnswerCall(const std::uint8_t* bytes, std::uint32_t size,
                         const zelh8w::Exports& dll, const LastError& lastError, Reply* reply);

// A reply with no payload.
std::uint32_t PlainReply(Kind kind, Status status, std::int32_t result, Reply* reply);

}  // namespace twin
