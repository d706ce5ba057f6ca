// ZELH8w32host.exe: the 32-bit side of the 64-bit ZELH8w.dll. Started by the twin, one per
// client process, in its own folder, with the name of the pipe that the twin created and
// the twin's process id:
//   ZELH8w32host.exe \\.\pipe\NAME PID
// It loads the real 32-bit ZELH8w.dll from its own folder, connects the control
// connection, and then serves each calling thread's connection on a thread of its own,
// calling the DLL on that thread, so that each call waits under its own rules. It ends
// with its control connection (the twin was unloaded or its process ended); the job
// object that the twin put it in ends it too.
//
// Built for the GUI subsystem: it opens no window and no console.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>

#include "../shared/module_path.h"
#include "requests.h"
#include "zelh8w_loader.h"

namespace {

using namespace twin;

const wchar_t* pipeName = nullptr;
DWORD twinPid = 0;
zelh8w::Library dll;
DWORD loadError = 0;

// ZELH8w.dll beside this program, by a wide full path. What it imports (i2cW.dll) is
// looked for in this folder, then the system folders and PATH; never the working folder.
// The combined export is not needed: the twin answers that call itself.
void LoadLibraryBesideUs() {
  static wchar_t path[zelh8w::kPathRoom];
  if (!zelh8w::PathBesideThisModule(L"ZELH8w.dll", path, zelh8w::kPathRoom)) {
    loadError = ERROR_FILENAME_EXCED_RANGE;
    return;
  }
  dll = zelh8w::Load(path, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll.module) {
    loadError = GetLastError();
    return;
  }
  if (!dll.loaded || !dll.send || !dll.read) loadError = ERROR_PROC_NOT_FOUND;
}

// Any process of the same user may make an instance of the pipe's name and listen on it:
// an instance is ours only when the twin itself serves it. Another is closed unused.
HANDLE Connect() {
  HANDLE pipe = CreateFileW(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return nullptr;
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server) || server != twinPid) {
    CloseHandle(pipe);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
    CloseHandle(pipe);
    return nullptr;
  }
  return pipe;
}

// One message into `buffer`. A message longer than the buffer is read to its end and
// reported as one byte too many, which every check refuses. False when the pipe is gone.
bool ReadMessage(HANDLE pipe, std::uint8_t* buffer, DWORD room, DWORD* size) {
  DWORD got = 0;
  if (ReadFile(pipe, buffer, room, &got, nullptr)) {
    *size = got;
    return true;
  }
  if (GetLastError() != ERROR_MORE_DATA) return false;
  std::uint8_t rest[512];
  while (!ReadFile(pipe, rest, sizeof rest, &got, nullptr))
    if (GetLastError() != ERROR_MORE_DATA) return false;
  *size = room + 1;
  return true;
}

bool WriteMessage(HANDLE pipe, const void* bytes, DWORD size) {
  DWORD written = 0;
  return WriteFile(pipe, bytes, size, &written, nullptr) && written == size;
}

// The serving thread's own last error, which the DLL's calls see and leave.
constexpr LastError kThreadError{[](std::uint32_t e) { SetLastError(e); },
                                 [] { return static_cast<std::uint32_t>(GetLastError()); }};

DWORD WINAPI ServeCalls(void* parameter) {
  HANDLE pipe = parameter;
  std::uint8_t message[sizeof(Request)];
  Reply reply;
  DWORD size = 0;
  while (ReadMessage(pipe, message, sizeof message, &size) &&
         WriteMessage(pipe, &reply, AnswerCall(message, size, dll, kThreadError, &reply))) {
  }
  CloseHandle(pipe);
  return 0;
}

std::uint32_t AnswerControl(const std::uint8_t* message, DWORD size, Reply* reply) {
  Request request;
  const Status status = CheckRequest(message, size, Connection::kControl, &request);
  const Kind kind = static_cast<Kind>(request.header.kind);
  if (status != kOk) return PlainReply(kind, status, 0, reply);
  if (kind == kHello) {
    if (loadError) return PlainReply(kind, kNoLibrary, static_cast<std::int32_t>(loadError), reply);
    return PlainReply(kind, kOk, static_cast<std::int32_t>(GetCurrentProcessId()), reply);
  }
  // kConnect: the twin has made the instance ready before asking.
  HANDLE pipe = Connect();
  if (!pipe) return PlainReply(kind, kConnectFailed, static_cast<std::int32_t>(GetLastError()), reply);
  // The program's default stack (its header's reservation), as a client's own thread has:
  // the 32-bit DLL and the machine's i2cW.dll run on it, and a vendor library with large
  // locals would overflow a small one and end the helper inside a transaction.
  HANDLE thread = CreateThread(nullptr, 0, ServeCalls, pipe, 0, nullptr);
  if (!thread) {
    const DWORD error = GetLastError();
    CloseHandle(pipe);
    return PlainReply(kind, kConnectFailed, static_cast<std::int32_t>(error), reply);
  }
  CloseHandle(thread);
  return PlainReply(kind, kOk, 0, reply);
}

}  // namespace

int main() {
  // Never a dialog box of the system's for a missing or broken file: the twin hears of
  // it through the hello instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // No DLL from the working folder, whoever set it: i2cW.dll comes from our own folder,
  // the system folders or PATH.
  SetDllDirectoryW(L"");
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3 || std::wcsncmp(argv[1], L"\\\\.\\pipe\\", 9) != 0) return 2;
  pipeName = argv[1];
  wchar_t* end = nullptr;
  twinPid = static_cast<DWORD>(std::wcstoul(argv[2], &end, 10));
  if (twinPid == 0 || *end != L'\0') return 2;
  LoadLibraryBesideUs();
  HANDLE control = Connect();
  if (!control) return 3;
  std::uint8_t message[sizeof(Request)];
  Reply reply;
  DWORD size = 0;
  while (ReadMessage(control, message, sizeof message, &size) &&
         WriteMessage(control, &reply, AnswerControl(message, size, &reply))) {
  }
  // The twin is gone: so are its calls, whatever they were waiting for.
  ExitProcess(0);
}
