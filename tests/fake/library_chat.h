// Pieces of the library's conversation with the platform that recur in many scenarios,
// for the host tests and the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"

namespace chat {

using fake::Answer;
using fake::Chat;

// What CreateMutexA must receive on every open of the command lock.
inline const std::string kCreateLock =
    "CreateMutexA ZELH8_Command_Process owner=0 attributes=ok inherit=0 dacl=present,null "
    "revision=1";
inline const std::string kDeviceOpen =
    "CreateFileA \\\\.\\LM78 access=c0000000 share=3 attributes=none disposition=3 flags=0";
inline const std::string kStatusRead =
    "DeviceIoControl device 12736450 in=34/1 out=1 returned overlapped=none";
inline const std::string kFormatError5 =
    "FormatMessageA flags=1300 source=none error=5 language=400 size=0 arguments=none";

// Opening the command lock and waiting for it (`wait` is "10000" or "INFINITE").
inline Chat Lock(const std::string& wait, Answer outcome = Answer::Ok()) {
  return {{kCreateLock}, {"WaitForSingleObject lock " + wait, outcome}};
}
inline const Chat kUnlock{{"ReleaseMutex lock"}, {"CloseHandle lock"}};
inline const Chat kCloseLock{{"CloseHandle lock"}};

// A status read of the wake-up handshake that completes with `status`.
inline Chat Status(std::uint8_t status) {
  return {{kStatusRead, Answer::Byte(status)},
          {"Trace SIOLM78ReadByte: Success for read from address [1076] data [" +
           std::to_string(status) + "]"}};
}

// A status read that the driver fails with error 5, whose system text is known.
inline Chat StatusFails() {
  return {{kStatusRead, Answer::Fails(5)},
          {kFormatError5, Answer::Text("Access is denied.\r\n")},
          {"Trace SIOLM78ReadByte: Access is denied.\r\n"},
          {"LocalFree message"},
          {"Trace SIOLM78ReadByte: Failure for read from address [1076] data [0] with error "
           "number [5]"}};
}

// The frame 02 COMMAND SUM to `address` (two hex digits), as the three sends it takes.
inline Chat ShortFrame(const std::string& address, const std::string& command,
                       const std::string& sum) {
  return {{"I2C_Send " + address + " [02]"},
          {"I2C_Send " + address + " [" + command + "]"},
          {"I2C_Send " + address + " [" + sum + "]"}};
}
inline Chat WakeFrame(const std::string& address = "60") {
  return ShortFrame(address, "a1", "5f");
}
inline const Chat kPause{{"Sleep 2000"}};

// The reply read in its two receives: the length byte, then the bytes after it.
inline Chat Reply(const std::vector<std::uint8_t>& reply) {
  return {{"I2C_Receive 60 1", Answer::Bytes({reply.at(0)})},
          {"I2C_Receive 60 " + std::to_string(reply.at(0)),
           Answer::Bytes({reply.begin() + 1, reply.end()})}};
}

}  // namespace chat
