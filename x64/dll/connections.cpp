#include "connections.h"

#include <windows.h>

#include "helper_process.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

struct Slot {
  HANDLE owner;  // the owning thread (SYNCHRONIZE); null when the slot is free
  Link link;
};

// Taking a slot, giving one back and taking back those of ended threads happen under
// this lock; a call on a slot already owned takes no lock.
SRWLOCK slotsLock = SRWLOCK_INIT;
Slot slots[kConnectionSlots];
static_assert(kConnectionSlots <= MAXIMUM_WAIT_OBJECTS, "one wait tells whether an owner ended");

// Each thread finds its slot through a thread-local value, not its id: a thread that was
// ended without its detach notice (TerminateThread) leaves a slot behind, possibly in
// the middle of a call whose reply is still to come, and a new thread given the same id
// must not inherit that connection and read the old reply as its own.
DWORD ownSlotIndex = TLS_OUT_OF_INDEXES;

// Valid while the twin is loaded: DllMain refuses the load without it.
Slot* Own() { return static_cast<Slot*>(TlsGetValue(ownSlotIndex)); }

void Drop(Link* link);

// Under the lock.
void Free(Slot* slot) {
  Drop(&slot->link);
  if (slot->owner) CloseHandle(slot->owner);
  slot->owner = nullptr;
}

// Under the lock.
Slot* FreeSlot() {
  for (Slot& slot : slots)
    if (!slot.owner) return &slot;
  return nullptr;
}

// Under the lock, when every slot is taken: those of threads that ended without their
// detach notice are freed (closing a connection ends the helper's thread for it). One
// wait on all the owners when none has ended, one more for each that has.
int ReclaimEnded() {
  int taken = 0;
  for (;;) {
    HANDLE owners[kConnectionSlots];
    Slot* of[kConnectionSlots];
    DWORD n = 0;
    for (Slot& slot : slots) {
      if (!slot.owner) continue;
      owners[n] = slot.owner;
      of[n++] = &slot;
    }
    const DWORD at = n ? WaitForMultipleObjects(n, owners, FALSE, 0) : WAIT_TIMEOUT;
    if (at >= WAIT_OBJECT_0 + n) break;  // none has ended (or the wait failed)
    Free(of[at - WAIT_OBJECT_0]);
    ++taken;
  }
  Diagnose("TwinCall: the connection slots were all in use: %d of threads that ended "
           "without notice taken back", taken);
  return taken;
}

Slot* OwnSlot() {
  if (Slot* own = Own()) return own;
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                       SYNCHRONIZE, FALSE, 0))
    return nullptr;
  AcquireSRWLockExclusive(&slotsLock);
  Slot* slot = FreeSlot();
  if (!slot && ReclaimEnded()) slot = FreeSlot();
  if (slot) slot->owner = self;
  ReleaseSRWLockExclusive(&slotsLock);
  if (!slot) {
    CloseHandle(self);
    return nullptr;
  }
  TlsSetValue(ownSlotIndex, slot);
  return slot;
}

void Drop(Link* link) {
  if (link->pipe) CloseHandle(link->pipe);
  *link = Link{};
}

// The reply to the request just written. A wait cut short by CancelSynchronousIo is
// waited again: the 32-bit DLL's waits cannot be cancelled either, and the call goes on
// in the helper whatever this thread does.
bool ReadReply(HANDLE pipe, Reply* reply, DWORD* done) {
  while (!ReadFile(pipe, reply, sizeof *reply, done, nullptr))
    if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
  return true;
}

// The thread's connection to the helper that runs now, made when it has none.
bool Ready(Link* link) {
  if (link->pipe && link->generation == CurrentGeneration()) return true;
  Drop(link);  // of a helper that has been replaced
  return OpenLink(link);
}

}  // namespace

bool Call(const Request& request, std::uint32_t size, Reply* reply) {
  Slot* slot = OwnSlot();
  if (!slot) {
    Diagnose("TwinCall: all %d connection slots are in use", kConnectionSlots);
    SetLastError(kErrorTooManyThreads);
    return false;
  }
  Link& link = slot->link;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Ready(&link)) return false;
    DWORD done = 0;
    if (!WriteFile(link.pipe, &request, size, &done, nullptr) || done != size) {
      // The helper died between calls: the request never arrived.
      Diagnose("TwinCall: the pipe broke before the request (error %lu): a new helper, "
               "the request once more", kDiagnostic ? GetLastError() : 0);
      const LONG failed = link.generation;
      Drop(&link);
      HelperFailed(failed);
      continue;
    }
    if (!ReadReply(link.pipe, reply, &done)) {
      // It died during the call: whatever it did stays done, and is not asked again.
      Diagnose("TwinCall: the pipe broke during the call (error %lu): 0, not sent again",
               kDiagnostic ? GetLastError() : 0);
      const LONG failed = link.generation;
      Drop(&link);
      HelperFailed(failed);
      SetLastError(kErrorHelperLost);
      return false;
    }
    if (!CallReplyOk(*reply, done, static_cast<Kind>(request.header.kind))) {
      Diagnose("TwinCall: the helper's reply refused (%lu bytes, status %ld)", done,
               static_cast<long>(reply->status));
      SetLastError(kErrorHelperRefused);
      return false;
    }
    return true;
  }
  Diagnose("TwinCall: the new helper's pipe broke before the request too");
  SetLastError(kErrorHelperLost);
  return false;
}

bool Open() {
  ownSlotIndex = TlsAlloc();
  return ownSlotIndex != TLS_OUT_OF_INDEXES;
}

void ThreadEnds() {
  Slot* slot = Own();
  if (!slot) return;
  TlsSetValue(ownSlotIndex, nullptr);
  AcquireSRWLockExclusive(&slotsLock);  // a running thread's slot is never taken back
  Free(slot);
  ReleaseSRWLockExclusive(&slotsLock);
}

void CloseAll() {
  AcquireSRWLockExclusive(&slotsLock);
  for (Slot& slot : slots) Free(&slot);
  ReleaseSRWLockExclusive(&slotsLock);
  StopHelper();
}

void Close() {
  if (ownSlotIndex != TLS_OUT_OF_INDEXES) TlsFree(ownSlotIndex);
  ownSlotIndex = TLS_OUT_OF_INDEXES;
}

}  // namespace twin
