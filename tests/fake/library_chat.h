// Pieces of the library's conversation with the platform that recur in many scenarios,
// for the host tests and the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"

namespace chat {

using fake::Answer;
using fake::Chat;

// What CreateMutexA must receive on every open of the command lock's two names.
inline const std::string kLockProtection =
    " owner=0 attributes=ok inherit=0 dacl=present,null revision=1";
inline const std::string kCreateLock = "CreateMutexA ZELH8_Command_Process" + kLockProtection;
inline const std::string kCreateGlobalLock =
    "CreateMutexA Global\\ZELH8_Command_Process" + kLockProtection;
inline const std::string kDeviceOpen =
    "CreateFileA \\\\.\\LM78 access=c0000000 share=3 attributes=none disposition=3 flags=0";
inline const std::string kStatusRead =
    "DeviceIoControl device 12736450 in=34/1 out=1 returned overlapped=none";
inline const std::string kFormatError5 =
    "FormatMessageA flags=1300 source=none error=5 language=400 size=0 arguments=none";

// Opening the session's name of the command lock and waiting for it (`wait` is the limit
// in milliseconds or "INFINITE"); with a limit, the clock is read before the wait.
inline Chat LockFirst(const std::string& wait, Answer outcome = Answer::Ok()) {
  Chat chat{{kCreateLock}};
  if (wait != "INFINITE") chat.push_back({"GetTickCount"});
  chat.push_back({"WaitForSingleObject lock " + wait, outcome});
  return chat;
}
// Then the global name, waited for with what is left of the limit (`wait`, as it must
// be passed); with a limit, the clock is read again before the wait.
inline Chat LockGlobal(const std::string& wait, Answer outcome = Answer::Ok()) {
  Chat chat{{kCreateGlobalLock}};
  if (wait != "INFINITE") chat.push_back({"GetTickCount"});
  chat.push_back({"WaitForSingleObject global " + wait, outcome});
  return chat;
}
// Both names taken at once, the clock standing still: the whole limit for each wait.
inline Chat Lock(const std::string& wait) {
  return fake::Join({LockFirst(wait), LockGlobal(wait)});
}
// Both given back, in reverse; the first alone; the first's handle closed, never owned.
inline const Chat kUnlock{
    {"ReleaseMutex global"}, {"CloseHandle global"}, {"ReleaseMutex lock"}, {"CloseHandle lock"}};
inline const Chat kUnlockFirst{{"ReleaseMutex lock"}, {"CloseHandle lock"}};
// A read that met an abandoned first name: the global one taken back at once, both given back.
inline const Chat kAbandonedRead = fake::Join(
    {LockFirst("10000", Answer::Value(WAIT_ABANDONED)),
     {{kCreateGlobalLock}, {"WaitForSingleObject global 0", Answer::Value(WAIT_ABANDONED)}}});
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
