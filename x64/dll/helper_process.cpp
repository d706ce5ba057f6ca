#include "helper_process.h"

#include "../shared/twin_protocol.h"
#include "helper_pipe.h"
#include "helper_start.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

constexpr DWORD kFirstRetryMs = 1000;
constexpr DWORD kLongestRetryMs = 30000;

SRWLOCK lock = SRWLOCK_INIT;
volatile LONG generation = 0;  // written under the lock; read by every call
LONG generationsStarted = 0;
DWORD lastFailure = 0;
ULONGLONG retryAt = 0;
DWORD retryDelay = kFirstRetryMs;

void TearDown() {
  EndHelper();
  InterlockedExchange(&generation, 0);
}

DWORD Start() {
  const DWORD failure = StartHelper();
  if (failure) return failure;
  generationsStarted = generationsStarted % 0x7FFFFFFF + 1;
  InterlockedExchange(&generation, generationsStarted);
  return 0;
}

bool EnsureHelper() {
  if (generation) return true;
  if (lastFailure && GetTickCount64() < retryAt) {
    Diagnose("TwinStart: the last start failed (0x%lx); no new one for %llu ms", lastFailure,
             kDiagnostic ? static_cast<unsigned long long>(retryAt - GetTickCount64()) : 0ull);
    SetLastError(lastFailure);
    return false;
  }
  const DWORD failure = Start();
  if (failure == 0) {
    lastFailure = 0;
    retryDelay = kFirstRetryMs;
    return true;
  }
  TearDown();
  lastFailure = failure;
  retryAt = GetTickCount64() + retryDelay;  // from the failure: a start may take up to 10 s
  retryDelay = retryDelay * 2 > kLongestRetryMs ? kLongestRetryMs : retryDelay * 2;
  SetLastError(failure);
  return false;
}

// One more instance for a calling thread, which the helper connects on request.
bool Connect(Link* link) {
  HANDLE pipe = NewInstance(0);
  if (!pipe) {
    Diagnose("TwinConnect: no new instance of the pipe (error %lu)", ErrorForLine());
    SetLastError(kErrorHelperNotStarted);
    return false;
  }
  Reply reply;
  DWORD size = 0;
  if (!AskControl(kConnect, &reply, &size)) {
    Diagnose("TwinConnect: the helper's control pipe broke");
    CloseHandle(pipe);
    TearDown();  // the control connection broke: the helper is gone
    SetLastError(kErrorHelperLost);
    return false;
  }
  if (!ControlReplyOk(reply, size, kConnect) ||
      (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)) {
    Diagnose("TwinConnect: the helper refused a connection (status %ld, error %ld)",
             static_cast<long>(reply.status), static_cast<long>(reply.result));
    CloseHandle(pipe);
    SetLastError(kErrorHelperRefused);
    return false;
  }
  if (!PeerIsHelper(pipe)) {
    Diagnose("TwinConnect: the pipe's other end is not the helper %lu", HelperPid());
    CloseHandle(pipe);
    SetLastError(kErrorWrongPeer);
    return false;
  }
  link->pipe = pipe;
  link->generation = generation;
  return true;
}

}  // namespace

LONG CurrentGeneration() { return generation; }

bool OpenLink(Link* link) {
  AcquireSRWLockExclusive(&lock);
  // A helper found dead on the way is started once more, at once.
  bool ok = EnsureHelper() && Connect(link);
  if (!ok && GetLastError() == kErrorHelperLost) ok = EnsureHelper() && Connect(link);
  ReleaseSRWLockExclusive(&lock);
  return ok;
}

void HelperFailed(LONG failed) {
  AcquireSRWLockExclusive(&lock);
  if (generation == failed) TearDown();
  ReleaseSRWLockExclusive(&lock);
}

void StopHelper() { TearDown(); }

}  // namespace twin
