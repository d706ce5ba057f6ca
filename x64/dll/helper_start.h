// Starting the twin's helper (ZELH8w32\ZELH8w32host.exe beside the twin, in a job object
// that kills it when the twin lets go) and greeting it on its control connection
// (control_exchange.h). The running helper's handles are process-wide; the caller
// serialises every function here.
#pragma once

#include <windows.h>

#include "../shared/twin_protocol.h"
#include "os/diagnostic.h"

namespace twin {

// The last error, for a diagnostic line only: other builds make no call for it (the
// 32-bit DLL's command_lock.cpp has its own, by the same name).
inline DWORD ErrorToDiagnose() { return kDiagnostic ? GetLastError() : 0; }

// Closes `*handle` when there is one. Cleared before it is closed: a thread ended in
// between leaves a handle open, never one closed twice.
inline void CloseIf(HANDLE* handle) {
  HANDLE closing = *handle;
  *handle = nullptr;
  if (closing) CloseHandle(closing);
}

// Starts the helper and checks its hello. 0, or the last-error code of the failure (what
// was made stays until EndHelper).
DWORD StartHelper();

// Closes the control connection and the job object, which kills the helper, even in the
// middle of a call.
void EndHelper();

// The running helper's process id; 0 when none runs.
DWORD HelperPid();

}  // namespace twin
