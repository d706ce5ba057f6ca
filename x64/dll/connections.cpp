#include "connections.h"

#include <windows.h>

#include "decisions.h"
#include "helper_process.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

enum class Use : std::uint8_t { kFree, kIdle, kLent, kBeingMade };

struct Connection {
  Link link;
  Use use;
};

// Guards the table and its counts. Held only to look at or mark entries, never across a
// wait or a round trip; nothing else is taken while it is held.
SRWLOCK tableLock = SRWLOCK_INIT;
Connection table[kMostConnections];
int inUse = 0;    // entries below this may be other than free
int open = 0;     // entries idle, lent or being made
int idle = 0;
int waiting = 0;  // calls that found no idle connection and wait for a round of opening

// One round of opening at a time: the calls that find no idle connection wait here, and
// the first makes connections for all who wait. Taken before helper_process.cpp's lock
// and before tableLock, never while either is held.
SRWLOCK roundLock = SRWLOCK_INIT;

// Under tableLock: an idle connection of the helper that runs now, marked lent, or null.
// Idle ones of a helper that has been replaced are closed on the way.
Connection* LendIdle() {
  const LONG current = CurrentGeneration();
  for (int i = 0; i < inUse && idle > 0; ++i) {
    Connection& c = table[i];
    if (c.use != Use::kIdle) continue;
    --idle;
    if (c.link.generation == current) {
      c.use = Use::kLent;
      return &c;
    }
    CloseHandle(c.link.pipe);
    c = Connection{};
    --open;
  }
  return nullptr;
}

// Under tableLock: `n` free entries marked as being made, into `into`.
int ReserveEntries(Connection** into, int n) {
  int got = 0;
  for (int i = 0; i < kMostConnections && got < n; ++i) {
    if (table[i].use != Use::kFree) continue;
    table[i].use = Use::kBeingMade;
    into[got++] = &table[i];
    if (i >= inUse) inUse = i + 1;
  }
  open += got;
  return got;
}

// Under tableLock.
void MarkFree(Connection* c) {
  *c = Connection{};
  --open;
}

// A round of opening for the calls that wait, this one among them: the connection lent to
// this call, or null with the reason in the last error.
Connection* LendAfterRound() {
  AcquireSRWLockExclusive(&roundLock);
  AcquireSRWLockExclusive(&tableLock);
  Connection* mine = LendIdle();  // made by the round that this call waited for
  Connection* made[kOpenedPerRound];
  int reserved = 0;
  if (!mine) reserved = ReserveEntries(made, OpenRound(waiting, open, kMostConnections,
                                                      kOpenedPerRound));
  ReleaseSRWLockExclusive(&tableLock);

  int opened = 0;
  DWORD error = 0;
  if (!mine && reserved == 0) {
    Diagnose("TwinCall: all %d connections are lent", kMostConnections);
    error = kErrorTooManyThreads;
  } else if (!mine) {
    Link links[kOpenedPerRound];
    opened = OpenLinks(links, reserved);
    if (opened == 0) error = GetLastError();
    for (int i = 0; i < opened; ++i) made[i]->link = links[i];
  }

  AcquireSRWLockExclusive(&tableLock);
  for (int i = 0; i < reserved; ++i) {
    if (i >= opened) {
      MarkFree(made[i]);
    } else if (i == 0) {
      made[i]->use = Use::kLent;
    } else {
      made[i]->use = Use::kIdle;
      ++idle;
    }
  }
  if (opened) mine = made[0];
  --waiting;
  ReleaseSRWLockExclusive(&tableLock);
  ReleaseSRWLockExclusive(&roundLock);
  if (!mine) SetLastError(error);
  return mine;
}

// The connection lent to a call: an idle one when there is, else one of a round of opening.
Connection* Lend() {
  AcquireSRWLockExclusive(&tableLock);
  Connection* c = LendIdle();
  if (!c) ++waiting;
  ReleaseSRWLockExclusive(&tableLock);
  return c ? c : LendAfterRound();
}

// The call on `c` is over: kept idle for the next, or closed (always when the call was cut).
void GiveBackAfterCall(Connection* c, bool cut) {
  HANDLE closing = nullptr;
  AcquireSRWLockExclusive(&tableLock);
  if (GiveBackChoice(cut, c->link.generation == CurrentGeneration(), idle,
                     kIdleConnectionsKept) == GiveBack::kKeepIdle) {
    c->use = Use::kIdle;
    ++idle;
  } else {
    closing = c->link.pipe;
    MarkFree(c);
  }
  ReleaseSRWLockExclusive(&tableLock);
  if (closing) CloseHandle(closing);  // the helper's thread for it ends
}

// The reply to the request just written. A wait cut short by CancelSynchronousIo is
// waited again: the 32-bit DLL's waits cannot be cancelled either, and the call goes on
// in the helper whatever this thread does.
bool ReadReply(HANDLE pipe, Reply* reply, DWORD* done) {
  while (!ReadFile(pipe, reply, sizeof *reply, done, nullptr))
    if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
  return true;
}

}  // namespace

bool Call(const Request& request, std::uint32_t size, Reply* reply) {
  for (int attempt = 0;; ++attempt) {
    Connection* c = Lend();
    if (!c) return false;
    const Link link = c->link;
    DWORD done = 0;
    if (!WriteFile(link.pipe, &request, size, &done, nullptr) || done != size) {
      Diagnose("TwinCall: the pipe broke before the request (error %lu)",
               kDiagnostic ? GetLastError() : 0);
      GiveBackAfterCall(c, true);
      HelperFailed(link.generation);
      if (AfterCallFailed(CallFailure::kWrite, attempt) == AfterFailure::kOnceMoreToNewHelper)
        continue;  // the request never arrived: a new helper, the request once more
      Diagnose("TwinCall: the new helper's pipe broke before the request too");
      SetLastError(kErrorHelperLost);
      return false;
    }
    if (!ReadReply(link.pipe, reply, &done)) {
      // It died during the call: whatever it did stays done, and is not asked again.
      Diagnose("TwinCall: the pipe broke during the call (error %lu): 0, not sent again",
               kDiagnostic ? GetLastError() : 0);
      GiveBackAfterCall(c, true);
      HelperFailed(link.generation);
      SetLastError(kErrorHelperLost);
      return false;
    }
    if (!CallReplyOk(*reply, done, static_cast<Kind>(request.header.kind))) {
      Diagnose("TwinCall: the helper's reply refused (%lu bytes, status %ld)", done,
               static_cast<long>(reply->status));
      GiveBackAfterCall(c, true);  // what comes next on it may not be ours either
      SetLastError(kErrorHelperRefused);
      return false;
    }
    GiveBackAfterCall(c, false);
    return true;
  }
}

void CloseAll() {
  AcquireSRWLockExclusive(&tableLock);
  for (Connection& c : table) {
    if (c.link.pipe) CloseHandle(c.link.pipe);
    c = Connection{};
  }
  inUse = open = idle = waiting = 0;
  ReleaseSRWLockExclusive(&tableLock);
  StopHelper();
}

}  // namespace twin
