// The twin's control connection to its helper: the first instance of the pipe, made
// overlapped so that no wait on it is without limit, and its exchanges (the hello, the
// requests for more connections). Process-wide; helper_process.cpp's lock serialises it.
#pragma once

#include <windows.h>

#include "../shared/twin_protocol.h"

namespace twin {

// The control connection's instance of the pipe (the first of its name) and its event.
// False when either was not made (what was made stays until CloseControl).
bool MakeControl();

// The control connection's pipe; null when none is made.
HANDLE ControlPipe();

// Waits at most `limitMs` for the helper `process` to connect the control connection,
// and no longer than it lives. From now on the exchanges watch that process too.
bool AwaitConnected(HANDLE process, DWORD limitMs);

// Closes the control connection, which the helper takes as the end of its twin.
void CloseControl();

// One request on the control connection and its reply, each waited for at most 10 s and no
// longer than the helper lives. False when either failed.
bool AskControl(Kind kind, Reply* reply, DWORD* replySize);

// `n` requests of `kind` written one after the other, then their `n` replies read, each
// write and read waited for as AskControl's: the helper answers them in turn, and no
// request waits for the round trip of the one before. `accepted`: the plain kOk replies.
// False when the control connection failed.
bool AskControlEach(Kind kind, int n, int* accepted);

}  // namespace twin
