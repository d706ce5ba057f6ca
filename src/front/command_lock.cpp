#include "front/command_lock.h"

namespace {

// No namespace prefix: every copy of the library, in every session, must find this
// same object.
constexpr char kCommandLockName[] = "ZELH8_Command_Process";
static_assert(sizeof kCommandLockName - 1 == 21, "the lock's name is part of the interface");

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
