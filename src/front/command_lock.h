// The command lock: one named mutex that every process loading the library opens by the
// same name, so that one transaction at a time is on the bus.
#pragma once

#include "os/os.h"

// A new handle of the lock (created free when no process has it open), or null. Never
// waits and never takes ownership.
HANDLE OpenCommandLock();

// Whether a wait that returned `waitResult` left the caller owning the lock.
constexpr bool CommandLockOwned(DWORD waitResult) {
  return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

// Releases the lock when `owned`, then closes `handle`.
void CloseCommandLock(HANDLE handle, bool owned);
