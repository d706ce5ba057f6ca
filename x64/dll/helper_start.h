// Starting the twin's helper (ZELH8w32\ZELH8w32host.exe beside the twin, in a job object
// that kills it when the twin lets go) and greeting it on its control connection. The
// running helper's handles are process-wide; the caller serialises every function here.
#pragma once

#include <windows.h>

#include "../shared/twin_protocol.h"
#include "os/diagnostic.h"

namespace twin {

// The last error, for a diagnostic line only: other builds make no call for it.
inline DWORD ErrorForLine() { return kDiagnostic ? GetLastError() : 0; }

// Starts the helper and checks its hello. 0, or the last-error code of the failure (what
// was made stays until EndHelper).
DWORD StartHelper();

// Closes the control connection and the job object, which kills the helper, even in the
// middle of a call.
void EndHelper();

// The running helper's process id; 0 when none runs.
DWORD HelperPid();

// One request on the control connection and its reply, each waited for at most 10 s and no
// longer than the helper lives. False when either failed.
bool AskControl(Kind kind, Reply* reply, DWORD* replySize);

// `n` requests of `kind` written one after the other, then their `n` replies read, each
// write and read waited for as AskControl's: the helper answers them in turn, and no
// request waits for the round trip of the one before. `accepted`: the plain kOk replies.
// False when the control connection failed.
bool AskControlEach(Kind kind, int n, int* accepted);

// The process id of the client end of `pipe`; 0 when none is connected.
DWORD ClientOf(HANDLE pipe);

// Whether the client end of `pipe` is the running helper (asked after a first message:
// before it Wine may not know the client yet).
bool PeerIsHelper(HANDLE pipe);

}  // namespace twin
