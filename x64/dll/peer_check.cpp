#include "peer_check.h"

#include "helper_start.h"

namespace twin {

DWORD ClientOf(HANDLE pipe) {
  // An instance still listening fails the peek; the query of its client may not (Wine
  // answers it with whatever its reply held).
  DWORD waiting = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return 0;
  ULONG pid = 0;
  return GetNamedPipeClientProcessId(pipe, &pid) ? pid : 0;
}

bool PeerIsHelper(HANDLE pipe) {
  const DWORD pid = HelperPid();
  return pid != 0 && ClientOf(pipe) == pid;
}

}  // namespace twin
