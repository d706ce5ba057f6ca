#include "helper_process.h"

#include "../shared/twin_protocol.h"
#include "decisions.h"
#include "helper_pipe.h"
#include "helper_start.h"
#include "os/diagnostic.h"

namespace twin {

namespace {

// Guards the helper's life: its start, its end, the control connection and the state
// below. Taken alone, or inside connections.cpp's round of opening (never the other way).
// Its holders wait for the helper (a start, at most 10 s; a control round trip), never
// for a call.
SRWLOCK lock = SRWLOCK_INIT;
volatile LONG generation = 0;  // written under the lock; read by every call
LONG generationsStarted = 0;
RetrySchedule schedule = kFreshSchedule;

void TearDown() {
  EndHelper();
  InterlockedExchange(&generation, 0);
}

bool EnsureHelper() {
  if (generation) return true;
  const ULONGLONG now = GetTickCount64();
  if (!MayStart(schedule, now)) {
    Diagnose("TwinStart: the last start failed (0x%lx); no new one for %llu ms",
             static_cast<unsigned long>(schedule.lastFailure),
             static_cast<unsigned long long>(schedule.retryAt - now));
    SetLastError(schedule.lastFailure);
    return false;
  }
  const DWORD failure = StartHelper();
  if (failure == 0) {
    schedule = AfterGoodStart();
    generationsStarted = generationsStarted % 0x7FFFFFFF + 1;
    InterlockedExchange(&generation, generationsStarted);
    return true;
  }
  TearDown();
  schedule = AfterFailedStart(schedule, failure, GetTickCount64());
  SetLastError(failure);
  return false;
}

// Up to `n` new connections, in one round: `n` instances of the pipe made ready, then `n`
// kConnect requests, which the helper answers in turn, each after connecting one of the
// instances. Only then is each instance looked at; none is waited on, so that an instance
// the helper did not connect costs no time, and the instances stay synchronous for the
// calls. Those whose other end is not the helper are closed.
int ConnectRound(Link* links, int n) {
  HANDLE pipes[kOpenedPerRound];
  int ready = 0;
  while (ready < n && (pipes[ready] = NewInstance(0)) != nullptr) ++ready;
  if (ready == 0) {
    Diagnose("TwinConnect: no new instance of the pipe (error %lu)", ErrorForLine());
    SetLastError(kErrorHelperNotStarted);
    return 0;
  }
  int accepted = 0;
  if (!AskControlEach(kConnect, ready, &accepted)) {
    Diagnose("TwinConnect: the helper's control pipe broke");
    for (int i = 0; i < ready; ++i) CloseHandle(pipes[i]);
    TearDown();  // the control connection broke: the helper is gone
    SetLastError(kErrorHelperLost);
    return 0;
  }
  int made = 0;
  bool stranger = false;
  for (int i = 0; i < ready; ++i) {
    const DWORD client = ClientOf(pipes[i]);
    if (client != 0 && client == HelperPid()) {
      links[made++] = Link{pipes[i], generation};
      continue;
    }
    if (client != 0) {
      Diagnose("TwinConnect: the pipe's other end is process %lu, not the helper %lu", client,
               HelperPid());
      stranger = true;
    }
    CloseHandle(pipes[i]);
  }
  if (made < ready)
    Diagnose("TwinConnect: the helper connected %d of %d instances (%d requests accepted)", made,
             ready, accepted);
  if (made == 0) SetLastError(stranger ? kErrorWrongPeer : kErrorHelperRefused);
  return made;
}

}  // namespace

LONG CurrentGeneration() { return generation; }

int OpenLinks(Link* links, int n) {
  AcquireSRWLockExclusive(&lock);
  // A helper found dead on the way is started once more, at once.
  int made = EnsureHelper() ? ConnectRound(links, n) : 0;
  if (made == 0 && GetLastError() == kErrorHelperLost && EnsureHelper())
    made = ConnectRound(links, n);
  ReleaseSRWLockExclusive(&lock);
  return made;
}

void HelperFailed(LONG failed) {
  AcquireSRWLockExclusive(&lock);
  if (FailureEndsHelper(failed, generation)) TearDown();
  ReleaseSRWLockExclusive(&lock);
}

void StopHelper() { TearDown(); }

}  // namespace twin
