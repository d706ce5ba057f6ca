// The command lock: named mutexes that every process loading the library opens by the
// same names, so that one transaction at a time is on the bus.
//
// A transaction takes two of them, always in this order, and gives them back in reverse:
// first the session's name, "ZELH8_Command_Process", which every copy of the library of
// any version takes (and which, in session 0, is the global object); then
// "Global\ZELH8_Command_Process", one object for the whole machine, so that programs of
// different sessions exclude each other too. In session 0 both names are one object: the
// second wait is then a recursive one, and each wait is released once.
//
// No deadlock can come of the pair: every copy takes the two in the same order, and a peer
// that takes only one of them (an older copy, or another program) waits for nothing while
// it holds it. The price: any process of any session may now hold the global name and
// make every transaction on the machine wait (a send for as long as it holds it, a read
// up to its 10 s), as any process of a session can hold the session's name.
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

// Whether `outcome` left the caller owning the lock.
constexpr bool CommandLockOwned(LockOutcome outcome) {
  return outcome == LockOutcome::Acquired || outcome == LockOutcome::Abandoned;
}

// One transaction's hold on the pair: the handle of each name (null when not opened) and
// whether it owns each. `outcome` is the pair's: the first wait's when that one leaves the
// transaction nothing to go on with, otherwise the second's, Abandoned when either wait
// was. When the global name could not be opened the pair is the first name alone.
struct CommandLock {
  HANDLE handle;
  HANDLE globalHandle;
  bool ownsHandle;
  bool ownsGlobal;
  LockOutcome outcome;
};

// A new handle of the session's lock, or of the global one (created free when no process
// has it open), with a null DACL; null when neither created nor opened. Never waits and
// never takes ownership.
HANDLE OpenCommandLock();
HANDLE OpenGlobalCommandLock();

// Releases the lock when `owned`, then closes `handle`.
void CloseCommandLock(HANDLE handle, bool owned);

// What a transaction does with a lock that comes back abandoned.
enum class AfterAbandoned : std::uint8_t { GoOn, GiveUp };

// Takes the pair within `timeoutMs` for both waits together (INFINITE: no limit).
// OpenCommandLock and a wait; then, when the first wait gave Acquired, or Abandoned that
// the transaction goes on after, OpenGlobalCommandLock and a wait for what is left of the
// limit. After an Abandoned that it gives up on, the global name is taken only when a
// zero-time wait gets it, to be given back with the first. Each transaction decides for
// itself what the outcome means for its work.
CommandLock AcquireCommandLock(DWORD timeoutMs, AfterAbandoned afterAbandoned);

// CloseCommandLock on each handle that was opened, the global one first: the one way out
// of every transaction, whatever the outcome.
void ReleaseCommandLock(const CommandLock& lock);
