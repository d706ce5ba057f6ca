// The pipe connections to the helper, lent per call: a call takes one when it starts and
// gives it back when it ends, so that each call in flight waits under its own rules (a
// read's 10 s limit, a send's none) whatever the other calls do, and a thread that is not
// inside a call holds none. Up to kIdleConnectionsKept stay open for the next calls; the
// others are closed as their calls end.
#pragma once

#include <cstdint>

#include "../shared/twin_protocol.h"

namespace twin {

// Sends `request` (`size` bytes) on a connection lent for the call and reads the reply,
// checked against the request's kind. A request that could not be written never reached
// the helper: the helper is started afresh and the request sent once more. A reply that
// could not be read is never asked again (the command may have gone out): false. With
// kMostConnections calls already in flight: false at once. False with the reason in the
// last error; true with the last error that the 32-bit DLL's call left in the helper.
bool Call(const Request& request, std::uint32_t size, Reply* reply);

// The twin is loaded: its locks are made. False when the system could not make them.
bool MakeLocks();

// The twin is unloaded: the helper ends, then every connection is closed, and the locks.
void CloseAll();

}  // namespace twin
