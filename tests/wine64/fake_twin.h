// A program in the twin's place, for tests and the benchmark: its own pipe, the helper
// (ZELH8w32host.exe) started on it, and messages of the twin's protocol sent by hand.
// Header only, Windows API only, for x86-64 programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/twin_protocol.h"

namespace faketwin {

using Bytes = std::vector<std::uint8_t>;

struct FakeTwin {
  std::wstring name;
  HANDLE control = nullptr;
  HANDLE helper = nullptr;

  // One more instance of the pipe, ready for the helper to connect.
  HANDLE Instance() const {
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
  }

  // Starts the helper at `helperPath` and waits until it has connected the control pipe.
  // The helper is told that the process `twinPid` serves its pipe (by default this one).
  bool Start(const std::wstring& helperPath, DWORD twinPid = GetCurrentProcessId()) {
    static LONG serial = 0;
    name = L"\\\\.\\pipe\\ZELH8sim-fake-twin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&serial));
    control = Instance();
    std::wstring line = L"\"" + helperPath + L"\" " + name + L" " + std::to_wstring(twinPid);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!control || !CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &info))
      return false;
    CloseHandle(info.hThread);
    helper = info.hProcess;
    return ConnectNamedPipe(control, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
  }

  // The helper's exit code once it has ended within `limitMs`; 0xDEAD if it has not.
  DWORD Exit(DWORD limitMs) const {
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(helper, limitMs) == WAIT_OBJECT_0) GetExitCodeProcess(helper, &code);
    return code;
  }

  // Closes the control connection, which ends the helper, and waits for it.
  DWORD Stop() {
    CloseHandle(control);
    const DWORD code = Exit(5000);
    CloseHandle(helper);
    return code;
  }
};

// One message and its reply; false when the pipe failed.
inline bool Ask(HANDLE pipe, const Bytes& message, twin::Reply* reply, DWORD* size) {
  DWORD done = 0;
  std::memset(reply, 0x5A, sizeof *reply);
  return WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &done, nullptr) &&
         ReadFile(pipe, reply, sizeof *reply, size, nullptr);
}

inline Bytes Message(std::uint16_t kind, std::int32_t address, std::int32_t command,
                     const Bytes& data, std::uint16_t version = twin::kVersion) {
  twin::Request request{};
  request.header = twin::Header{twin::kMagic, version, kind};
  request.address = address;
  request.command = command;
  request.count = static_cast<std::int32_t>(data.size());
  Bytes bytes(sizeof request);
  std::memcpy(bytes.data(), &request, sizeof request);
  bytes.resize(twin::kRequestFixed);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

}  // namespace faketwin
