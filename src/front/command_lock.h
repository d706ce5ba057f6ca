// The command lock: one named mutex that every process loading the library opens by the
// same name, so that one transaction at a time is on the bus.
#pragma once

#include "os/win32.h"

// How a transaction's attempt to take the lock ended.
enum class LockOutcome : std::uint8_t {
  NotOpened,  // CreateMutexA gave no handle: nothing to wait on, nothing to close
  Acquired,   // the wait gave WAIT_OBJECT_0: owned
  Abandoned,  // WAIT_ABANDONED: owned, but its last owner ended while holding it
  TimedOut,   // WAIT_TIMEOUT: not owned
  Failed,     // WAIT_FAILED, or any result a single-object wait should not give: not owned
};

// One transaction's hold on the lock: the handle it opened (null when none) and how the
// wait ended. Each transaction decides for itself what an outcome means for its work.
struct CommandLock {
  HANDLE handle;
  LockOutcome outcome;
};

// A new handle of the lock (created free when no process has it open), or null. Never
// waits and never takes ownership.
HANDLE OpenCommandLock();

// Releases the lock when `owned`, then closes `handle`.
void CloseCommandLock(HANDLE handle, bool owned);

// OpenCommandLock, then a wait of at most `timeoutMs` (INFINITE: no limit) when it opened.
CommandLock AcquireCommandLock(DWORD timeoutMs);

// Whether `outcome` left the caller owning the lock.
constexpr bool CommandLockOwned(LockOutcome outcome) {
  return outcome == LockOutcome::Acquired || outcome == LockOutcome::Abandoned;
}

// CloseCommandLock as the outcome says, when a handle was opened: the one way out of every
// transaction, whatever the outcome.
void ReleaseCommandLock(const CommandLock& lock);
