// Who is at the other end of an instance of the twin's pipe: any process of the same user
// may open it, so the twin serves only its own helper.
#pragma once

#include <windows.h>

namespace twin {

// The process id of the client end of `pipe`; 0 when none is connected.
DWORD ClientOf(HANDLE pipe);

// Whether the client end of `pipe` is the running helper (asked after a first message:
// before it Wine may not know the client yet).
bool PeerIsHelper(HANDLE pipe);

}  // namespace twin
