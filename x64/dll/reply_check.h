// The twin's checks of what the helper answered: a reply is used only when every field
// fits the request it answers. Pure functions, compiled by the host build too.
#pragma once

#include <cstdint>

#include "../shared/twin_protocol.h"

namespace twin {

// The hello of a helper started as process `pid`: 0 when it is ours and ready, else the
// last-error code of why not (another version, the 32-bit DLL not loaded, another peer).
std::uint32_t HelloVerdict(const Reply& reply, std::uint32_t size, std::uint32_t pid);

// A plain kOk reply of `kind`, without payload.
bool ControlReplyOk(const Reply& reply, std::uint32_t size, Kind kind);

// A call's reply: true when it answers `kind` (kLoaded, kSend or kRead) with a result of 0
// or 1 and, for a read, a payload of 0 to 126 bytes that fills the rest of the message.
bool CallReplyOk(const Reply& reply, std::uint32_t size, Kind kind);

}  // namespace twin
