// One pipe connection to the helper per calling thread, in a fixed table, so that each
// thread's call waits under its own rules (a read's 10 s limit, a send's none) whatever
// the other threads do.
#pragma once

#include <cstdint>

#include "../shared/twin_protocol.h"

namespace twin {

// kConnectionSlots threads of one process can hold a connection at once. A thread beyond
// them gets 0 with kErrorTooManyThreads until a thread with a connection ends. A thread
// that was ended without its detach notice (TerminateThread) keeps its connection until
// the table is full; then it is taken back.

// The twin is loaded: false when the process has no thread-local index left for it.
bool Open();

// Sends `request` (`size` bytes) on the calling thread's connection and reads the reply,
// checked against the request's kind. A request that could not be written never reached
// the helper: the helper is started afresh and the request sent once more. A reply that
// could not be read is never asked again (the command may have gone out): false. False
// with the reason in the last error.
bool Call(const Request& request, std::uint32_t size, Reply* reply);

// The calling thread ends: its connection is closed (the helper's thread for it ends).
void ThreadEnds();
// The twin is unloaded: every connection is closed, and the helper ends.
void CloseAll();
// After CloseAll: the thread-local index goes back to the process.
void Close();

}  // namespace twin
