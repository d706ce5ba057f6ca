// A helper in the twin's place (ZELH8w32\ZELH8w32host.exe of a test folder) that lets
// another process of the same user take the other end of the twin's pipe, as a stranger
// that learnt the pipe's name could; the name comes to it on its command line, which the
// twin's own helper alone is given. With `control-by-stranger` beside it, the stranger
// takes the control connection and says the hello in the helper's name; otherwise the
// helper says its hello itself and the stranger takes each instance it is asked to connect.
//   ZELH8w32host.exe \\.\pipe\NAME TWIN-PID
//   ZELH8w32host.exe --connect \\.\pipe\NAME EVENT     (the stranger: connect, set EVENT)
//   ZELH8w32host.exe --hello \\.\pipe\NAME PID         (the stranger: the hello as PID)
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/twin_protocol.h"

namespace {

HANDLE Open(const wchar_t* name) {
  for (int i = 0; i < 100; ++i) {
    HANDLE pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      DWORD mode = PIPE_READMODE_MESSAGE;
      SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
      return pipe;
    }
    Sleep(20);
  }
  return nullptr;
}

// Answers every request on `pipe`: a hello as process `pid`, each kConnect by `connect`.
template <typename Connect>
void Serve(HANDLE pipe, DWORD pid, Connect connect) {
  twin::Request request;
  DWORD size = 0;
  while (ReadFile(pipe, &request, sizeof request, &size, nullptr)) {
    twin::Reply reply{};
    reply.header = twin::MakeHeader(static_cast<twin::Kind>(request.header.kind));
    reply.result = request.header.kind == twin::kHello ? static_cast<std::int32_t>(pid) : 0;
    if (request.header.kind == twin::kConnect && !connect()) reply.status = twin::kConnectFailed;
    DWORD written = 0;
    if (!WriteFile(pipe, &reply, twin::kReplyFixed, &written, nullptr)) return;
  }
}

// Starts this program again with `arguments`; the child inherits the handles marked so.
HANDLE Spawn(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

bool BesideUs(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* slash = n ? std::wcsrchr(path, L'\\') : nullptr;
  if (!slash) return false;
  std::wcscpy(slash + 1, file);
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"--connect") == 0) {
    HANDLE pipe = Open(argv[2]);
    if (!pipe) return 3;
    SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[3], nullptr, 10))));
    Sleep(30000);  // the twin looks at its instance now; the job ends us with the helper
    return 0;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"--hello") == 0) {
    HANDLE pipe = Open(argv[2]);
    if (!pipe) return 3;
    Serve(pipe, static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)), [] { return false; });
    return 0;
  }
  if (argc != 3) return 2;  // as the twin starts its helper: the pipe's name, its own id
  const std::wstring name = argv[1];
  if (BesideUs(L"control-by-stranger")) {
    HANDLE stranger = Spawn(L"--hello " + name + L" " + std::to_wstring(GetCurrentProcessId()));
    if (!stranger) return 4;
    WaitForSingleObject(stranger, INFINITE);
    return 0;
  }
  HANDLE control = Open(name.c_str());
  if (!control) return 3;
  Serve(control, GetCurrentProcessId(), [&] {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE connected = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    HANDLE stranger = Spawn(L"--connect " + name + L" " +
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(connected)));
    const bool ok = stranger && WaitForSingleObject(connected, 10000) == WAIT_OBJECT_0;
    if (stranger) CloseHandle(stranger);
    CloseHandle(connected);
    return ok;
  });
  return 0;
}
