/*
 * Opens and closes the LM78 driver's device and reads single bytes through it, tracing opens and
 * reads. LM78OpenDevice only returns its handle, while reads go through hLM78Device, so that must
 * hold an open handle before a read. SIOReadByte passes its port on to SIOLM78ReadByte, which
 * makes the request.
 */
#include "device/lm78.h"

#include <cstdio>

#include "os/diagnostic.h"
#include "os/trace.h"

namespace {

constexpr char kOpenSource[] = "LM78OpenDevice";
constexpr char kReadSource[] = "SIOLM78ReadByte";

// Room for the longest text formatted here, the read failure with two ten-digit signed
// numbers (84 characters), and its terminating zero.
constexpr std::size_t kTextSize = 128;

}  // namespace

HANDLE LM78OpenDevice() {
  HANDLE device = CreateFileA(LM78_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    // Saved first, because the calls below may change the last error.
    const int error = static_cast<int>(GetLastError());
    char text[kTextSize];
    std::sprintf(text, "Cannot open LM78 device\nGetLastError: %d", error);
    DebugTrace(kOpenSource, text);
    Diagnose("LM78OpenDevice: %s did not open (error %d): not loaded", LM78_DEVICE_PATH, error);
    return INVALID_HANDLE_VALUE;
  }
  DebugTrace(kOpenSource, "The LM78 device is open");
  return device;
}

BOOL LM78CloseDevice(HANDLE handle) { return CloseHandle(handle); }

std::int32_t SIOLM78ReadByte(DWORD controlCode, std::int32_t address, std::uint32_t* value) {
  // The driver gets only the low eight bits: 0x295 goes out as 0x95. The trace lines show the full
  // address.
  BYTE input = static_cast<BYTE>(address & 0xFF);
  BYTE output = 0;  // a request that completes without data reads as 0
  DWORD returned = 0;
  const BOOL completed =
      DeviceIoControl(hLM78Device, controlCode, &input, 1, &output, 1, &returned, nullptr);

  char text[kTextSize];
  if (completed) {
    *value = output;
    std::sprintf(text, "Success for read from address [%d] data [%d]", address,
                 static_cast<int>(*value));
  } else {
    *value = 0;
    // Must come before the formatting and trace calls, which may replace it.
    const DWORD error = GetLastError();
    std::sprintf(text, "Failure for read from address [%d] data [%d] with error number [%d]",
                 address, 0, static_cast<int>(error));
    // FormatMessageA allocates this text itself, and it must be released with LocalFree.
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
            FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&message), 0, nullptr);
    // Not every error number has a text; then only the failure line is traced.
    if (length != 0 && message != nullptr) {
      DebugTrace(kReadSource, message);
      LocalFree(message);
    }
  }
  DebugTrace(kReadSource, text);
  return completed ? 1 : 0;
}

// Answers 1 even when the read fails; `*value` is then 0, the same as for a byte that reads as 0.
std::int32_t SIOReadByte(std::int32_t port, std::uint32_t* value, DWORD controlCode) {
  SIOLM78ReadByte(controlCode, port, value);
  return 1;
}
