#include "control_exchange.h"

#include "helper_pipe.h"
#include "helper_start.h"
#include "reply_check.h"

namespace twin {

namespace {

// Control requests are answered at once (no call into the DLL is made on them).
constexpr DWORD kControlLimitMs = 10000;

HANDLE control = nullptr;  // overlapped, so that no wait on it is without limit
HANDLE controlEvent = nullptr;
HANDLE watched = nullptr;  // the helper's process

// Waits for overlapped I/O on the control connection, up to `limitMs`, also ending when
// the helper does. Both are watched: until the helper has connected, the pipe has no other
// end whose close could end the wait, so a helper that dies before it connects would cost
// the whole limit; after that, the pipe ends with the process under Wine and Windows alike.
// False when it failed or did not finish (it is cancelled then).
bool FinishControl(OVERLAPPED* io, BOOL started, DWORD limitMs, DWORD* size) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  HANDLE waits[] = {controlEvent, watched};
  if (WaitForMultipleObjects(2, waits, FALSE, limitMs) != WAIT_OBJECT_0) {
    CancelIo(control);
    GetOverlappedResult(control, io, size, TRUE);
    return false;
  }
  return GetOverlappedResult(control, io, size, FALSE) != 0;
}

// One request of `kind` on the control connection.
bool WriteControl(Kind kind) {
  Request request{};
  request.header = MakeHeader(kind);
  OVERLAPPED io{};
  io.hEvent = controlEvent;
  DWORD size = 0;
  return FinishControl(&io, WriteFile(control, &request, kRequestFixed, nullptr, &io),
                       kControlLimitMs, &size) && size == kRequestFixed;
}

// The next reply on the control connection.
bool ReadControl(Reply* reply, DWORD* size) {
  OVERLAPPED io{};
  io.hEvent = controlEvent;
  return FinishControl(&io, ReadFile(control, reply, sizeof *reply, nullptr, &io),
                       kControlLimitMs, size);
}

}  // namespace

bool MakeControl() {
  // The first instance of the name is ours: nobody can have squatted on it.
  control = NewInstance(FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED);
  controlEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return control && controlEvent;
}

HANDLE ControlPipe() { return control; }

bool AwaitConnected(HANDLE process, DWORD limitMs) {
  watched = process;
  OVERLAPPED io{};
  io.hEvent = controlEvent;
  DWORD ignored = 0;
  return ConnectNamedPipe(control, &io) || GetLastError() == ERROR_PIPE_CONNECTED ||
         FinishControl(&io, FALSE, limitMs, &ignored);
}

void CloseControl() {
  CloseIf(&control);
  CloseIf(&controlEvent);
  watched = nullptr;  // the helper's own handle, closed by its owner
}

bool AskControl(Kind kind, Reply* reply, DWORD* replySize) {
  return WriteControl(kind) && ReadControl(reply, replySize);
}

bool AskControlEach(Kind kind, int n, int* accepted) {
  for (int i = 0; i < n; ++i)
    if (!WriteControl(kind)) return false;
  *accepted = 0;
  for (int i = 0; i < n; ++i) {
    Reply reply;
    DWORD size = 0;
    if (!ReadControl(&reply, &size)) return false;
    *accepted += ControlReplyOk(reply, size, kind);
  }
  return true;
}

}  // namespace twin
