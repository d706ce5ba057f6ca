#include "front/command_lock.h"

namespace {

// No namespace prefix, so the name is per session: copies of the library in one session
// share the lock, but a service in session 0 and a desktop program in another session do
// not. Other copies of the library use this very name, so it stays as it is.
constexpr char kCommandLockName[] = "ZELH8_Command_Process";
static_assert(sizeof kCommandLockName - 1 == 21, "the lock's name is part of the interface");

LockOutcome Outcome(DWORD waitResult) {
  switch (waitResult) {
    case WAIT_OBJECT_0: return LockOutcome::Acquired;
    case WAIT_ABANDONED: return LockOutcome::Abandoned;
    case WAIT_TIMEOUT: return LockOutcome::TimedOut;
    default: return LockOutcome::Failed;
  }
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
  return CreateMutexA(&attributes, FALSE, kCommandLockName);
}

void CloseCommandLock(HANDLE handle, bool owned) {
  if (owned) ReleaseMutex(handle);
  CloseHandle(handle);
}

CommandLock AcquireCommandLock(DWORD timeoutMs) {
  const HANDLE handle = OpenCommandLock();
  if (handle == nullptr) return {nullptr, LockOutcome::NotOpened};
  return {handle, Outcome(WaitForSingleObject(handle, timeoutMs))};
}

void ReleaseCommandLock(const CommandLock& lock) {
  if (lock.handle != nullptr) CloseCommandLock(lock.handle, CommandLockOwned(lock.outcome));
}
