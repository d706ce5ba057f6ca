#include "connections.h"

#include <windows.h>

#include "helper_process.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

struct Slot {
  volatile LONG thread;  // the owner's thread id; 0 when free, kReclaiming while taken back
  Link link;
};

constexpr LONG kReclaiming = -1;  // no thread has this id (ids are multiples of 4)

Slot slots[kConnectionSlots];

// Each thread finds its slot through a thread-local value, not its id: a thread that was
// ended without its detach notice (TerminateThread) leaves a slot behind, possibly in
// the middle of a call whose reply is still to come, and a new thread given the same id
// must not inherit that connection and read the old reply as its own.
DWORD ownSlotIndex = TLS_OUT_OF_INDEXES;

Slot* Own() {
  return ownSlotIndex == TLS_OUT_OF_INDEXES ? nullptr
                                            : static_cast<Slot*>(TlsGetValue(ownSlotIndex));
}

// Whether the thread with id `thread` has ended, or the id is now another process's.
// When that cannot be told, it is taken as running: its slot stays taken.
bool Ended(LONG thread) {
  HANDLE handle = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE,
                             static_cast<DWORD>(thread));
  if (!handle) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such thread
  const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 ||
                     GetProcessIdOfThread(handle) != GetCurrentProcessId();
  CloseHandle(handle);
  return ended;
}

void Drop(Link* link);

// The table is full: the slots of threads that ended without their detach notice are
// taken back (their connections closed, which ends the helper's thread for each).
// Only then, so that a call never pays for it while a slot is free.
bool ReclaimEnded() {
  int taken = 0;
  for (Slot& slot : slots) {
    const LONG owner = slot.thread;
    if (owner == 0 || owner == kReclaiming || !Ended(owner)) continue;
    if (InterlockedCompareExchange(&slot.thread, kReclaiming, owner) != owner) continue;
    Drop(&slot.link);
    InterlockedExchange(&slot.thread, 0);
    ++taken;
  }
  Diagnose("TwinCall: the connection slots were all in use: %d of threads that ended "
           "without notice taken back", taken);
  return taken > 0;
}

Slot* Claim() {
  const LONG thread = static_cast<LONG>(GetCurrentThreadId());
  for (Slot& slot : slots)
    if (InterlockedCompareExchange(&slot.thread, thread, 0) == 0) return &slot;
  return nullptr;
}

Slot* OwnSlot() {
  if (Slot* own = Own()) return own;
  if (ownSlotIndex == TLS_OUT_OF_INDEXES) return nullptr;
  Slot* slot = Claim();
  if (!slot && ReclaimEnded()) slot = Claim();
  if (slot) TlsSetValue(ownSlotIndex, slot);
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
  Drop(&slot->link);
  InterlockedExchange(&slot->thread, 0);
}

void CloseAll() {
  for (Slot& slot : slots) {
    Drop(&slot.link);
    slot.thread = 0;
  }
  StopHelper();
}

void Close() {
  if (ownSlotIndex != TLS_OUT_OF_INDEXES) TlsFree(ownSlotIndex);
  ownSlotIndex = TLS_OUT_OF_INDEXES;
}

}  // namespace twin
