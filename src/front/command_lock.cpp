#include "front/command_lock.h"

#include "front/command_lock_name.h"
#include "os/diagnostic.h"

namespace {

LockOutcome Outcome(DWORD waitResult) {
  switch (waitResult) {
    case WAIT_OBJECT_0: return LockOutcome::Acquired;
    case WAIT_ABANDONED: return LockOutcome::Abandoned;
    case WAIT_TIMEOUT: return LockOutcome::TimedOut;
    default: return LockOutcome::Failed;
  }
}

// ERROR_INVALID_HANDLE from CreateMutexA: an object of another kind holds the name.
constexpr DWORD kNameOfAnotherKind = 6;

// The error of the call that just failed, for a diagnostic line. Read in the diagnostic
// build alone: the others make no platform call that the transaction does not need.
DWORD ErrorToDiagnose() {
  if constexpr (kDiagnostic) return GetLastError();
  return 0;
}

HANDLE OpenNamedLock(const char* name) {
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // A present, null DACL grants every account full access. That is deliberate: processes
  // of any account and session, and other builds of this library, open the lock by name
  // through CreateMutexA, which asks for full access, so a narrower DACL would lock those
  // peers out of the exclusion rather than protect it.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);

  SECURITY_ATTRIBUTES attributes;
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = &descriptor;
  attributes.bInheritHandle = FALSE;
  return CreateMutexA(&attributes, FALSE, name);
}

// How the first wait ended, with a line for the two outcomes that leave it unowned, and
// so make either export answer 0.
LockOutcome FirstWaitOutcome(DWORD waitResult, DWORD timeoutMs) {
  const LockOutcome outcome = Outcome(waitResult);
  if (outcome == LockOutcome::TimedOut)
    Diagnose("AcquireCommandLock: the lock stayed taken for %u ms",
             static_cast<unsigned>(timeoutMs));
  else if (outcome == LockOutcome::Failed)
    Diagnose("AcquireCommandLock: the wait failed (result 0x%x, error %u)",
             static_cast<unsigned>(waitResult), static_cast<unsigned>(ErrorToDiagnose()));
  return outcome;
}

// The same for the wait on the global name, which had `leftMs` of the limit.
LockOutcome GlobalWaitOutcome(DWORD waitResult, DWORD leftMs, DWORD timeoutMs) {
  const LockOutcome outcome = Outcome(waitResult);
  if (outcome == LockOutcome::TimedOut)
    Diagnose("AcquireCommandLock: %s stayed taken for the %u ms left of %u ms",
             H8_COMMAND_LOCK_GLOBAL_NAME, static_cast<unsigned>(leftMs),
             static_cast<unsigned>(timeoutMs));
  else if (outcome == LockOutcome::Failed)
    Diagnose("AcquireCommandLock: the wait on %s failed (result 0x%x, error %u)",
             H8_COMMAND_LOCK_GLOBAL_NAME, static_cast<unsigned>(waitResult),
             static_cast<unsigned>(ErrorToDiagnose()));
  return outcome;
}

// What is left of `timeoutMs` since `startTicks`; GetTickCount wraps after 49.7 days,
// which the unsigned difference absorbs.
DWORD TimeLeft(DWORD timeoutMs, DWORD startTicks) {
  if (timeoutMs == INFINITE) return INFINITE;
  const DWORD spent = GetTickCount() - startTicks;
  return spent < timeoutMs ? timeoutMs - spent : 0;
}

// Adds the global name to a pair whose first name is owned. A global name that cannot be
// created or opened (an object of another kind, a mutex with a narrower access list, a
// sandboxed client) leaves the pair the first name alone, as older copies have it.
void AcquireGlobal(CommandLock& lock, DWORD timeoutMs, DWORD startTicks) {
  lock.globalHandle = OpenGlobalCommandLock();
  if (lock.globalHandle == nullptr) {
    const DWORD error = ErrorToDiagnose();
    Diagnose("AcquireCommandLock: %s did not open (error %u)%s; going on without it",
             H8_COMMAND_LOCK_GLOBAL_NAME, static_cast<unsigned>(error),
             error == kNameOfAnotherKind ? ": another kind of object" : "");
    return;
  }
  const DWORD leftMs = TimeLeft(timeoutMs, startTicks);
  const LockOutcome global =
      GlobalWaitOutcome(WaitForSingleObject(lock.globalHandle, leftMs), leftMs, timeoutMs);
  lock.ownsGlobal = CommandLockOwned(global);
  if (global != LockOutcome::Acquired) lock.outcome = global;
}

// A transaction that gives up after an abandoned first name takes the global one back as
// well, without waiting: the owner that ended most likely held it too, now abandoned, and
// the next transaction is to find both free. One held by a live process is left to it.
void TakeBackGlobal(CommandLock& lock) {
  lock.globalHandle = OpenGlobalCommandLock();
  if (lock.globalHandle != nullptr)
    lock.ownsGlobal = CommandLockOwned(Outcome(WaitForSingleObject(lock.globalHandle, 0)));
}

}  // namespace

HANDLE OpenCommandLock() { return OpenNamedLock(H8_COMMAND_LOCK_NAME); }

HANDLE OpenGlobalCommandLock() { return OpenNamedLock(H8_COMMAND_LOCK_GLOBAL_NAME); }

void CloseCommandLock(HANDLE handle, bool owned) {
  if (owned) ReleaseMutex(handle);
  CloseHandle(handle);
}

CommandLock AcquireCommandLock(DWORD timeoutMs, AfterAbandoned afterAbandoned) {
  CommandLock lock{OpenCommandLock(), nullptr, false, false, LockOutcome::NotOpened};
  if (lock.handle == nullptr) {
    const DWORD error = ErrorToDiagnose();
    Diagnose("AcquireCommandLock: CreateMutexA gave no handle (error %u)%s",
             static_cast<unsigned>(error),
             error == kNameOfAnotherKind ? ": the name belongs to another kind of object" : "");
    return lock;
  }
  // The limit covers both waits: the clock is read only when there is one.
  const DWORD startTicks = timeoutMs == INFINITE ? 0 : GetTickCount();
  lock.outcome = FirstWaitOutcome(WaitForSingleObject(lock.handle, timeoutMs), timeoutMs);
  lock.ownsHandle = CommandLockOwned(lock.outcome);
  if (lock.outcome == LockOutcome::Acquired ||
      (lock.outcome == LockOutcome::Abandoned && afterAbandoned == AfterAbandoned::GoOn))
    AcquireGlobal(lock, timeoutMs, startTicks);
  else if (lock.outcome == LockOutcome::Abandoned)
    TakeBackGlobal(lock);
  return lock;
}

void ReleaseCommandLock(const CommandLock& lock) {
  if (lock.globalHandle != nullptr) CloseCommandLock(lock.globalHandle, lock.ownsGlobal);
  if (lock.handle != nullptr) CloseCommandLock(lock.handle, lock.ownsHandle);
}
