// A helper in the twin's place (ZELH8w32\ZELH8w32host.exe of a test folder) that speaks the
// twin's protocol itself, without the 32-bit DLL, and misbehaves as a marker file beside
// it says:
//   exit-at-once        ends at once, before it connects to the pipe
//   silent-hello        connects the control connection, reads the hello, never answers
//   refuse-first-reply  answers the first call of its life twice: a reply of another kind,
//                       then a good one with the payload 5a 5a, which is no call's
//   replies-ahead       writes 64 replies to kLoaded on each call connection at once and
//                       reads none of its requests until the event ZELH8sim_scripted_drain
// Otherwise it serves: the hello, each kConnect, kLoaded and kSend with 1, kRead with 1 and
// 01 02 03. Each round of kConnect requests (the instances that the twin made ready before
// its first request) is counted: the largest goes into the file `largest-round` beside it.
//   ZELH8w32host.exe \\.\pipe\NAME TWIN-PID
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "shared/twin_protocol.h"

namespace {

std::wstring folder;
volatile LONG firstCall = 1;

bool Marked(const wchar_t* file) {
  return GetFileAttributesW((folder + file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

HANDLE Open(const wchar_t* name) {
  HANDLE pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return nullptr;
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  return pipe;
}

bool Write(HANDLE pipe, const twin::Reply& reply, DWORD size) {
  DWORD written = 0;
  return WriteFile(pipe, &reply, size, &written, nullptr) != 0;
}

twin::Reply Plain(std::uint16_t kind, std::int32_t result) {
  twin::Reply reply{};
  reply.header = twin::MakeHeader(static_cast<twin::Kind>(kind));
  reply.result = result;
  return reply;
}

DWORD WINAPI RepliesAhead(void* parameter) {
  HANDLE pipe = parameter;
  const twin::Reply loaded = Plain(twin::kLoaded, 1);
  for (int i = 0; i < 64; ++i) Write(pipe, loaded, twin::kReplyFixed);
  HANDLE drain = CreateEventW(nullptr, TRUE, FALSE, L"ZELH8sim_scripted_drain");
  WaitForSingleObject(drain, INFINITE);
  twin::Request request;
  DWORD size = 0;
  while (ReadFile(pipe, &request, sizeof request, &size, nullptr)) {
  }
  return 0;
}

DWORD WINAPI ServeCalls(void* parameter) {
  HANDLE pipe = parameter;
  twin::Request request;
  DWORD size = 0;
  while (ReadFile(pipe, &request, sizeof request, &size, nullptr)) {
    twin::Reply reply = Plain(request.header.kind, 1);
    DWORD replySize = twin::kReplyFixed;
    if (request.header.kind == twin::kRead) {
      reply.count = 3;
      const std::uint8_t own[] = {1, 2, 3};
      std::memcpy(reply.payload, own, 3);
      replySize += 3;
    }
    if (InterlockedExchange(&firstCall, 0) && Marked(L"refuse-first-reply")) {
      twin::Reply other = Plain(twin::kPing, 1);
      twin::Reply stale = reply;
      std::memset(stale.payload, 0x5A, 2);
      stale.count = request.header.kind == twin::kRead ? 2 : 0;
      if (!Write(pipe, other, twin::kReplyFixed) ||
          !Write(pipe, stale, twin::kReplyFixed + static_cast<DWORD>(stale.count)))
        break;
      continue;
    }
    if (!Write(pipe, reply, replySize)) break;
  }
  CloseHandle(pipe);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || argc != 3) return 2;
  folder.assign(self, std::wcsrchr(self, L'\\') + 1);
  if (Marked(L"exit-at-once")) return 5;
  const wchar_t* name = argv[1];
  HANDLE control = Open(name);
  if (!control) return 3;
  twin::Request request;
  DWORD size = 0;
  if (Marked(L"silent-hello")) {
    ReadFile(control, &request, sizeof request, &size, nullptr);
    Sleep(INFINITE);  // the twin gives up; its job object ends us
  }
  const bool ahead = Marked(L"replies-ahead");
  int ready = 0;  // instances connected for the current round, not yet asked for
  int largest = 0;
  while (ReadFile(control, &request, sizeof request, &size, nullptr)) {
    twin::Reply reply = Plain(request.header.kind, 0);
    if (request.header.kind == twin::kHello) {
      reply.result = static_cast<std::int32_t>(GetCurrentProcessId());
    } else if (ready > 0) {
      --ready;  // connected with the round's first request
    } else {
      // The round's first request: every instance that the twin made ready for it.
      for (HANDLE pipe; (pipe = Open(name)) != nullptr; ++ready)
        CloseHandle(CreateThread(nullptr, 0, ahead ? RepliesAhead : ServeCalls, pipe, 0, nullptr));
      if (ready > largest) {
        largest = ready;
        if (FILE* file = _wfopen((folder + L"largest-round").c_str(), L"w")) {
          std::fprintf(file, "%d\n", largest);
          std::fclose(file);
        }
      }
      if (ready == 0) reply.status = twin::kConnectFailed;
      else --ready;
    }
    if (!Write(control, reply, twin::kReplyFixed)) break;
  }
  return 0;
}
