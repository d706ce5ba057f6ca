// An x86-64 process that takes the command lock by its name, as 64-bit programs beside
// the 32-bit library do. Started by the WoW64 cases (wow64_cases.cpp):
//   lock_peer.exe hold MS     take the lock, set ZELH8sim_peer64_ready, keep it MS ms
//                             (0: until killed), release it
//   lock_peer.exe wait        set ZELH8sim_peer64_waiting, wait for the lock without a
//                             limit, set ZELH8sim_peer64_in once it is ours, release it
// Exit codes: 0 done, 2 bad command line or no lock, 3 the wait came back abandoned,
// 4 the wait failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(void*) == 8, "the peer is the 64-bit side");

namespace {

constexpr char kLockName[] = "ZELH8_Command_Process";

void Signal(const char* name) {
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (event) {
    SetEvent(event);
    CloseHandle(event);
  }
}

int Take(HANDLE lock) {
  const DWORD result = WaitForSingleObject(lock, INFINITE);
  if (result == WAIT_ABANDONED) return 3;
  return result == WAIT_OBJECT_0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  if (!lock) return 2;
  int code = 2;
  if (std::strcmp(argv[1], "hold") == 0 && argc == 3) {
    const DWORD ms = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    code = Take(lock);
    std::printf("64-bit peer: lock taken (%d)\n", code);
    Signal("ZELH8sim_peer64_ready");
    Sleep(ms == 0 ? INFINITE : ms);
  } else if (std::strcmp(argv[1], "wait") == 0) {
    Signal("ZELH8sim_peer64_waiting");
    code = Take(lock);
    Signal("ZELH8sim_peer64_in");
    std::printf("64-bit peer: lock taken after waiting (%d)\n", code);
  }
  if (code == 0 || code == 3) ReleaseMutex(lock);
  CloseHandle(lock);
  return code;
}
