#include "connections.h"

#include <windows.h>

#include "helper_process.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

struct Slot {
  volatile LONG thread;  // the owner's thread id; 0 when free
  Link link;
};

Slot slots[kConnectionSlots];

Slot* FindOwn(LONG thread) {
  for (Slot& slot : slots)
    if (slot.thread == thread) return &slot;
  return nullptr;
}

Slot* OwnSlot() {
  const LONG thread = static_cast<LONG>(GetCurrentThreadId());
  if (Slot* own = FindOwn(thread)) return own;
  for (Slot& slot : slots)
    if (InterlockedCompareExchange(&slot.thread, thread, 0) == 0) return &slot;
  return nullptr;
}

void Drop(Link* link) {
  if (link->pipe) CloseHandle(link->pipe);
  *link = Link{};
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
    if (!ReadFile(link.pipe, reply, sizeof *reply, &done, nullptr)) {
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

void ThreadEnds() {
  Slot* slot = FindOwn(static_cast<LONG>(GetCurrentThreadId()));
  if (!slot) return;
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

}  // namespace twin
