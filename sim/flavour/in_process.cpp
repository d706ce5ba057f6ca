// The simulator flavour of ZELH8w.dll: the library's own code, unchanged, linked with this
// file instead of i2cW.dll's import library. Its I2C calls and its status read are answered
// here, in the process, by the simulated controller (sim/model), the same model that the
// stand-in i2cW.dll and driver use: this file is its second way in. It imports no i2cW.dll
// and opens no driver.
//
// The script: the default below, then ZELH8sim.txt beside this DLL, then ZELH8SIM_SCRIPT.
// Each process has a controller of its own. A script with a mistake leaves the library not
// loaded (every I2C_Open answers 0), and a debug line says why.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "controller.h"
#include "device/lm78_request.h"
#include "os/i2c.h"  // the declarations that the library calls and this file defines
#include "script_sources.h"
#include "status.h"

namespace {

// What a new user's first read finds: 0x10 answers aa bb cc, 0x11 01 02, 0x12 05.
constexpr char kDefaultScript[] = "reply.10=aabbcc;reply.11=0102;reply.12=05";

// The library calls the I2C library and reads the status only under its command lock, so
// these are never touched by two threads at once; they are set up at the first I2C_Open,
// during the process's attach.
sim::Script script;
sim::Caller caller;
sim::Controller controller;
Lm78SimConfig status;
std::uint32_t statusReads = 0, wakesSeen = 0;
bool started = false, refused = false;
HANDLE device = nullptr;

void Say(const char* what, const char* detail) {
  char line[sizeof(sim::ScriptError::text) + 64];
  std::snprintf(line, sizeof line, "ZELH8w-sim: %s%s", what, detail);
  OutputDebugStringA(line);
}

void Start() {
  if (started) return;
  started = true;
  sim::StartCaller(&caller);
  Say("the simulator flavour: no hardware is used", "");
  wchar_t folder[MAX_PATH];
  sim::ScriptError error;
  const bool besides = sim::ModuleFolder(&script, folder, MAX_PATH);
  if (!sim::LoadScript(kDefaultScript, besides ? folder : nullptr, &script, &error)) {
    refused = true;
    Say("not loaded: the script is refused: ", error.text);
  }
  status = sim::StatusConfig(script);
}

// The library's CreateFileA: the register device opens as a handle of the process's own
// (an event), which the library keeps until detach and closes as it would the device's.
HANDLE WINAPI OpenDevice(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                         HANDLE) {
  if (std::strcmp(path, LM78_DEVICE_PATH) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  device = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return device ? device : INVALID_HANDLE_VALUE;
}

// The library's DeviceIoControl: the status read, answered by the model.
BOOL WINAPI AskDevice(HANDLE handle, DWORD code, LPVOID, DWORD inputSize, LPVOID output,
                      DWORD outputSize, LPDWORD returned, LPOVERLAPPED) {
  if (handle != device || code != IOCTL_SIO_READ_BYTE || inputSize < 1 || outputSize < 1) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  std::uint8_t byte = 0;
  if (SimStatusRead(&status, ++statusReads, wakesSeen, &byte) != 0) {
    SetLastError(ERROR_NOT_READY);  // what the driver's STATUS_DEVICE_NOT_READY becomes
    return FALSE;
  }
  *static_cast<std::uint8_t*>(output) = byte;
  if (returned) *returned = 1;
  return TRUE;
}

}  // namespace

// The import slots that the library's calls go through (the platform header declares both
// as imports): defined here, they take the place of kernel32's, for this DLL alone. Their
// names are those of 32-bit stdcall imports, the argument bytes after the @.
extern "C" {
decltype(&OpenDevice) impCreateFileA __asm__("__imp__CreateFileA@28") = OpenDevice;
decltype(&AskDevice) impDeviceIoControl __asm__("__imp__DeviceIoControl@32") = AskDevice;
}

extern "C" {

std::int32_t I2C_CALL I2C_Open(void) {
  Start();
  return refused ? 0 : sim::Open(script, caller);
}

std::int32_t I2C_CALL I2C_Send(std::uint32_t address, const std::uint8_t* bytes,
                               std::int32_t count) {
  sim::BeforeSend(script);
  const sim::Outcome outcome = sim::Send(script, caller, controller, address, bytes, count);
  sim::ChargeBusTime(script, caller, count);
  if (outcome.wake) ++wakesSeen;
  sim::AfterCall(outcome);
  return outcome.result;
}

std::int32_t I2C_CALL I2C_Receive(std::uint32_t address, std::uint8_t* buffer,
                                  std::int32_t count) {
  const sim::Outcome outcome = sim::Receive(script, caller, controller, address, buffer, count);
  sim::ChargeBusTime(script, caller, count);
  sim::AfterCall(outcome);
  return outcome.result;
}

}  // extern "C"
