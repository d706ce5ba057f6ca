// The twin's one helper process: started on the first call that needs it (never in
// DllMain), checked at a hello, and asked over its control connection for the pipe
// connections that calls are lent. Process-wide state behind one lock; nothing allocated.
#pragma once

#include <windows.h>

#include <cstdint>

namespace twin {

// A connection to the helper of one generation (each start is one).
struct Link {
  HANDLE pipe;
  LONG generation;
};

// The most connections one round of opening makes: their requests and replies fit the
// control pipe's buffers, so that neither side waits for the other to read.
constexpr int kOpenedPerRound = 32;

// The generation of the helper that runs now; 0 when none does.
LONG CurrentGeneration();

// Up to `n` (1 to kOpenedPerRound) new connections in `links`, in one round trip of the
// control connection, starting the helper when none runs (unless a failed start waits for
// its retry: 1 s after the first failure, doubling up to 30 s). The number made; 0 with the
// reason in the last error.
int OpenLinks(Link* links, int n);

// A connection to the helper of `generation` failed: end that helper, so that the next
// call starts afresh. Nothing when a newer helper already runs.
void HelperFailed(LONG generation);

// The lock of the helper's life, made when the twin is loaded; false when it was not.
bool MakeHelperLock();

// The twin is unloaded: the helper ends with its job object, and the lock is closed.
void StopHelper();

}  // namespace twin
