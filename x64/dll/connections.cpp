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
int scanEnd = 0;    // where every scan of the table ends: no entry past it is other than free
int openCount = 0;  // entries idle, lent or being made
int idle = 0;
int waiting = 0;    // calls that found no idle connection and wait for a round of opening
int calls = 0;      // calls in flight: lent a connection, or waiting for one

// One round of opening at a time: the calls that find no idle connection wait here, and
// the first makes connections for all who wait. Taken before helper_process.cpp's lock
// and before tableLock, never while either is held. A kernel mutex, not a slim lock: its
// holder may be ended by TerminateThread in the middle of a round (in a start that takes
// seconds), and the next waiter is then told so (WAIT_ABANDONED) instead of waiting for
// good.
HANDLE roundLock = nullptr;

// The round under way, for the next holder of roundLock should this one be ended inside
// it: the entries it reserved, and whether its call still counts as waiting.
struct Round {
  Connection* made[kOpenedPerRound];
  int reserved;
  bool counted;
};
Round round{};

// Under tableLock, by the holder of an abandoned roundLock: the entries that the ended
// round reserved and did not mark are freed (with the connection it had put in one), and
// its call counts no more. Connections it had lent or kept idle stay as they are.
void FreeEndedRound() {
  for (int i = 0; i < round.reserved; ++i) {
    Connection* c = round.made[i];
    if (c->use != Use::kBeingMade) continue;
    if (c->link.pipe) CloseHandle(c->link.pipe);
    *c = Connection{};
    --openCount;
  }
  if (round.counted) --waiting, --calls;
  round = Round{};
}

// Under tableLock: an idle connection of the helper that runs now, marked lent, or null.
// Idle ones of a helper that has been replaced are closed on the way.
Connection* LendIdle() {
  const LONG current = CurrentGeneration();
  for (int i = 0; i < scanEnd && idle > 0; ++i) {
    Connection& c = table[i];
    if (c.use != Use::kIdle) continue;
    --idle;
    if (c.link.generation == current) {
      c.use = Use::kLent;
      return &c;
    }
    CloseHandle(c.link.pipe);
    c = Connection{};
    --openCount;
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
    if (i >= scanEnd) scanEnd = i + 1;
  }
  openCount += got;
  return got;
}

// Under tableLock.
void MarkFree(Connection* c) {
  *c = Connection{};
  --openCount;
}

// A round of opening for the calls that wait, this one among them: the connection lent to
// this call, or null with the reason in the last error.
Connection* LendAfterRound() {
  const bool abandoned = WaitForSingleObject(roundLock, INFINITE) == WAIT_ABANDONED;
  AcquireSRWLockExclusive(&tableLock);
  if (abandoned) FreeEndedRound();
  round.counted = true;
  Connection* mine = LendIdle();  // made by the round that this call waited for
  if (!mine)
    round.reserved = ReserveEntries(
        round.made, OpenRound(waiting, openCount, kMostConnections, kOpenedPerRound));
  const int reserved = round.reserved;
  Connection** made = round.made;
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
  if (!mine) --calls;
  round = Round{};
  ReleaseSRWLockExclusive(&tableLock);
  ReleaseMutex(roundLock);
  if (!mine) SetLastError(error);
  return mine;
}

// The connection lent to a call: an idle one when there is, else one of a round of opening.
// With kMostConnections calls already in flight, none, at once.
Connection* Lend() {
  AcquireSRWLockExclusive(&tableLock);
  // Counted before an idle connection is looked for: one made by a round for a call that
  // then found another idle lends no room past the cap.
  const bool refused = calls >= kMostConnections;
  Connection* c = refused ? nullptr : LendIdle();
  if (!refused) ++calls;
  if (!c && !refused) ++waiting;
  ReleaseSRWLockExclusive(&tableLock);
  if (refused) {
    Diagnose("TwinCall: %d calls are in flight already", kMostConnections);
    SetLastError(kErrorTooManyThreads);
    return nullptr;
  }
  return c ? c : LendAfterRound();
}

// The call on `c` is over: kept idle for the next, or closed (always when the call was cut).
void GiveBackAfterCall(Connection* c, bool cut) {
  HANDLE closing = nullptr;
  AcquireSRWLockExclusive(&tableLock);
  --calls;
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

// The request, written whole. A write cut short by CancelSynchronousIo wrote nothing of
// it (a message goes whole or not at all) and is made again, as the read below is waited
// again: a cancel is no sign of a dead helper.
bool WriteRequest(HANDLE pipe, const Request& request, DWORD size) {
  DWORD done = 0;
  while (!WriteFile(pipe, &request, size, &done, nullptr))
    if (GetLastError() != ERROR_OPERATION_ABORTED || done != 0) return false;
  return done == size;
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
    if (!WriteRequest(link.pipe, request, size)) {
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
    SetLastError(reply->lastError);  // the 32-bit DLL's, as its direct client would see it
    return true;
  }
}

bool MakeLocks() {
  roundLock = CreateMutexW(nullptr, FALSE, nullptr);
  return roundLock && MakeHelperLock();
}

void CloseAll() {
  // The helper first: the reads that other threads may still wait in on its connections
  // then end, and no close below waits for one.
  StopHelper();
  AcquireSRWLockExclusive(&tableLock);
  for (Connection& c : table) {
    if (c.link.pipe) CloseHandle(c.link.pipe);
    c = Connection{};
  }
  scanEnd = openCount = idle = waiting = calls = 0;
  round = Round{};
  ReleaseSRWLockExclusive(&tableLock);
  CloseHandle(roundLock);
  roundLock = nullptr;
}

}  // namespace twin
