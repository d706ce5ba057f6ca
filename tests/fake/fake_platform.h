// A recording stand-in for the platform: every call the library makes is appended to
// fake::calls as one line of text, and every answer comes from fake::script.
//
// Lines, by call:
//   I2C_Open                      I2C_Send 60 04 20        I2C_Receive 60 5
//   CreateFileA \\.\LM78 access=c0000000 share=3 attributes=none disposition=3 flags=0
//   DeviceIoControl device 12736450 in=34/1 out=1 returned overlapped=none
//   FormatMessageA flags=1300 source=none error=5 language=400 size=0 arguments=none
//   LocalFree ok                  CloseHandle device|mutex
//   CreateMutexA ZELH8_Command_Process owner=0 attributes=ok inherit=0 dacl=present,null revision=1
//   WaitForSingleObject mutex INFINITE|10000      ReleaseMutex mutex
//   Sleep 2000                    Trace SOURCE: TEXT
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "os/os.h"

namespace fake {

inline HANDLE const kMutex = reinterpret_cast<HANDLE>(0x1001);
inline HANDLE const kDevice = reinterpret_cast<HANDLE>(0x2002);

// One answer of the register driver to a read request.
struct DeviceAnswer {
  bool completes = true;
  std::uint8_t byte = 0x40;
  DWORD error = 0;             // the last error when the request fails
  bool writesOutput = true;    // a driver may complete without writing the byte
};

struct Script {
  std::deque<std::int32_t> open;     // I2C_Open results, then 1
  std::deque<std::int32_t> send;     // I2C_Send results, then 0
  std::deque<std::int32_t> receive;  // I2C_Receive results, then 0 while `reply` lasts
  std::vector<std::uint8_t> reply;   // bytes the controller sends, taken in order
  std::size_t replyTaken = 0;
  bool deviceOpens = true;
  DWORD openError = 2;
  std::deque<DeviceAnswer> device;   // read requests, then `deviceDefault`
  DeviceAnswer deviceDefault;
  bool mutexOpens = true;
  std::deque<DWORD> wait;            // WaitForSingleObject results, then WAIT_OBJECT_0
  bool messageText = true;           // whether FormatMessageA knows the error number
  std::string message = "Access is denied.\r\n";
};

extern Script script;
extern std::vector<std::string> calls;

// A fresh script and an empty call log.
void Reset();

// The calls whose line starts with `prefix`, in order.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace fake
