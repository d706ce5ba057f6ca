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

// How a wait on the lock ended, with a line for the two outcomes that leave it unowned,
// and so make either export answer 0.
LockOutcome WaitOutcome(DWORD waitResult, DWORD timeoutMs) {
  const LockOutcome outcome = Outcome(waitResult);
  if (outcome == LockOutcome::TimedOut)
    Diagnose("AcquireCommandLock: the lock stayed taken for %u ms",
             static_cast<unsigned>(timeoutMs));
  else if (outcome == LockOutcome::Failed)
    Diagnose("AcquireCommandLock: the wait failed (result 0x%x, error %u)",
             static_cast<unsigned>(waitResult), static_cast<unsigned>(ErrorToDiagnose()));
  return outcome;
}

}  // namespace

HANDLE OpenCommandLock() {
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // A present, null DACL grants every account full access. That is deliberate: processes
  // of any account, and other builds of this library, open the lock by name through
  // CreateMutexA, which asks for full access, so a narrower DACL (or a name in the
  // Local or Global namespace) would lock those peers out of the exclusion rather than protect it.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);

  SECURITY_ATTRIBUTES attributes;
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = &descriptor;
  attributes.bInheritHandle = FALSE;
  return CreateMutexA(&attributes, FALSE, H8_COMMAND_LOCK_NAME);
}

void CloseCommandLock(HANDLE handle, bool owned) {
  if (owned) ReleaseMutex(handle);
  CloseHandle(handle);
}

CommandLock AcquireCommandLock(DWORD timeoutMs) {
  const HANDLE handle = OpenCommandLock();
  if (handle == nullptr) {
    const DWORD error = ErrorToDiagnose();
    Diagnose("AcquireCommandLock: CreateMutexA gave no handle (error %u)%s",
             static_cast<unsigned>(error),
             error == kNameOfAnotherKind ? ": the name belongs to another kind of object" : "");
    return {nullptr, LockOutcome::NotOpened};
  }
  return {handle, WaitOutcome(WaitForSingleObject(handle, timeoutMs), timeoutMs)};
}

void ReleaseCommandLock(const CommandLock& lock) {
  if (lock.handle != nullptr) CloseCommandLock(lock.handle, CommandLockOwned(lock.outcome));
}
