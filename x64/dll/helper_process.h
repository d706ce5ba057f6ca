// The twin's one helper process: started on the first call that needs it (never in
// DllMain), checked at a hello, and asked over its control connection for one pipe
// connection per calling thread. Process-wide state behind one lock; nothing allocated.
#pragma once

#include <windows.h>

#include <cstdint>

namespace twin {

// A calling thread's connection to the helper of one generation (each start is one).
struct Link {
  HANDLE pipe;
  LONG generation;
};

// The generation of the helper that runs now; 0 when none does.
LONG CurrentGeneration();

// A new connection for the calling thread, starting the helper when none runs (unless a
// failed start waits for its retry: 1 s after the first failure, doubling up to 30 s).
// False with the reason in the last error.
bool OpenLink(Link* link);

// The helper of `generation` failed a connection: end it, so that the next call starts
// afresh. Nothing when a newer helper already runs.
void HelperFailed(LONG generation);

// The twin is unloaded: the helper ends with its job object.
void StopHelper();

}  // namespace twin
