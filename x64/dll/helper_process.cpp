#include "helper_process.h"

#include "../shared/twin_protocol.h"
#include "control_exchange.h"
#include "decisions.h"
#include "helper_pipe.h"
#include "helper_start.h"
#include "peer_check.h"
#include "os/diagnostic.h"

namespace twin {

namespace {

// Guards the helper's life: its start, its end, the control connection and the state
// below. Taken alone, or inside connections.cpp's round of opening (never the other way).
// Its holders wait for the helper (a start, at most 10 s; a control round trip), never
// for a call. A kernel mutex, so that a holder ended by TerminateThread gives it back.
HANDLE lock = nullptr;
volatile LONG generation = 0;  // written under the lock; read by every call
LONG generationsStarted = 0;
RetrySchedule schedule = kFreshSchedule;
// Set while a start or a control exchange is under way: a holder ended then leaves the
// control connection in an unknown state (a request without its reply, half-made handles).
bool inDoubt = false;

void TearDown() {
  EndHelper();
  InterlockedExchange(&generation, 0);
}

// Takes the lock. After a holder that was ended in a start or a control exchange, the
// helper is ended too: the next start begins afresh.
void Lock() {
  if (WaitForSingleObject(lock, INFINITE) == WAIT_ABANDONED && inDoubt) {
    Diagnose("TwinStart: a thread was ended inside a start or a control exchange");
    TearDown();
  }
  inDoubt = false;
}

void Unlock() { ReleaseMutex(lock); }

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
  inDoubt = true;
  const DWORD failure = StartHelper();
  if (failure == 0) {
    schedule = AfterGoodStart();
    generationsStarted = generationsStarted % 0x7FFFFFFF + 1;
    InterlockedExchange(&generation, generationsStarted);
    inDoubt = false;
    return true;
  }
  TearDown();
  inDoubt = false;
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
    Diagnose("TwinConnect: no new instance of the pipe (error %lu)", ErrorToDiagnose());
    SetLastError(kErrorHelperNotStarted);
    return 0;
  }
  int accepted = 0;
  inDoubt = true;
  const bool answered = AskControlEach(kConnect, ready, &accepted);
  inDoubt = false;
  if (!answered) {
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
  Lock();
  // A helper found dead on the way is started once more, at once.
  int made = EnsureHelper() ? ConnectRound(links, n) : 0;
  if (made == 0 && GetLastError() == kErrorHelperLost && EnsureHelper())
    made = ConnectRound(links, n);
  const DWORD error = GetLastError();
  Unlock();
  SetLastError(error);
  return made;
}

void HelperFailed(LONG failed) {
  Lock();
  if (FailureEndsHelper(failed, generation)) TearDown();
  Unlock();
}

bool MakeHelperLock() {
  lock = CreateMutexW(nullptr, FALSE, nullptr);
  return lock != nullptr;
}

// Takes no lock, and needs none: it runs in DllMain at unload, under the loader lock, when
// no call may be under way any more (FreeLibrary during a call is the client's fault, and
// the twin's code goes away with it whatever it waited for). A thread that still held the
// lock then could itself be waiting for the loader lock (a start loads system DLLs): a
// wait for it here could last for good. Ending the job ends the helper whatever it does,
// and the reads still waiting on its connections with it.
void StopHelper() {
  TearDown();
  CloseHandle(lock);
  lock = nullptr;
}

}  // namespace twin
