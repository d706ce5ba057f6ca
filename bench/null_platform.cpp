// The cheapest possible platform for the host benchmark: every call answers at once from
// a few variables and records nothing, so that what is counted is the library's own work.
// It defines every service of src/os/os.h, in that header's order and sections, each
// answering its contract's success unless `settings` asks for the failure.

#include "null_platform.h"

namespace null_platform {
Settings settings;
std::size_t replyAt = 0;
}  // namespace null_platform

using null_platform::settings;

extern "C" {

// --- The command lock ---
HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR) {
  return settings.mutexOpens ? reinterpret_cast<HANDLE>(0x10) : nullptr;
}
DWORD WaitForSingleObject(HANDLE, DWORD) { return settings.wait; }
BOOL ReleaseMutex(HANDLE) { return TRUE; }
BOOL CloseHandle(HANDLE) { return TRUE; }
DWORD GetTickCount(void) { return 0; }
BOOL InitializeSecurityDescriptor(void*, DWORD) { return TRUE; }
BOOL SetSecurityDescriptorDacl(void*, BOOL, ACL*, BOOL) { return TRUE; }

// --- The register device ---
HANDLE CreateFileA(LPCSTR, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
  return reinterpret_cast<HANDLE>(0x20);
}

BOOL DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID output, DWORD, DWORD* returned,
                     OVERLAPPED*) {
  if (settings.deviceFails) return FALSE;
  *static_cast<std::uint8_t*>(output) = settings.status;
  if (returned) *returned = 1;
  return TRUE;
}

DWORD GetLastError(void) { return 5; }

DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, LPSTR buffer, DWORD, void*) {
  static const char text[] = "Access is denied.\r\n";
  *reinterpret_cast<const char**>(buffer) = text;
  return sizeof text - 1;
}

HLOCAL LocalFree(HLOCAL) { return nullptr; }

// --- Pauses and formatting (wsprintfA: sim/host/wsprintf.cpp, shared with the fake) ---
void Sleep(DWORD) {}

// --- The I2C access library ---
std::int32_t I2C_Open(void) { return 1; }

std::int32_t I2C_Send(std::uint32_t, const std::uint8_t*, std::int32_t) {
  return settings.sendFails ? 1 : 0;
}

std::int32_t I2C_Receive(std::uint32_t, std::uint8_t* buffer, std::int32_t count) {
  if (count < 0 || null_platform::replyAt + static_cast<std::size_t>(count) > settings.replySize)
    return 1;
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = settings.reply[null_platform::replyAt++];
  if (null_platform::replyAt == settings.replySize) null_platform::replyAt = 0;
  return 0;
}

}  // extern "C"

// --- The trace hook ---
void DebugTrace(const char*, const char*) {}
