// The host's stand-in for every service declared in os.h, scripted as a chat: a test
// plays a table of steps (the call the library must make, as one line of text, and the
// platform's answer to it), runs the library, and compares the whole conversation.
//
// The fake records every call as a line. When the line is the one the step at the same
// place expects, the step's answer is given; otherwise (or past the end of the script)
// the call fails, so that a library gone astray unwinds rather than runs on. The test then
// sees the difference in Differences().
//
// Two stand-ins imitate the seam of os/os.h, and each must define every service that the
// library calls: this fake (fake_platform.cpp: records each call as a line, answers from
// a script) and bench/null_platform.cpp (answers at once, records nothing). A new service
// is declared in its part of os/ with its contract, then given a line and its answers
// here and an immediate answer in the null platform; a build that links a stand-in
// lacking it fails to link.
//
// Lines, by call (numbers in hex unless said otherwise):
//   I2C_Open                     I2C_Send 60 [02 a1 5f]      I2C_Receive 60 5  (count, decimal)
//   CreateMutexA ZELH8_Command_Process owner=0 attributes=ok inherit=0 dacl=present,null revision=1
//   CreateMutexA Global\ZELH8_Command_Process ... (the same fields; its handle is "global")
//   WaitForSingleObject lock|global 10000|INFINITE    ReleaseMutex lock|global
//   CloseHandle lock|global|device    GetTickCount (Ok answers 0, Value the milliseconds)
//   CreateFileA \\.\LM78 access=c0000000 share=3 attributes=none disposition=3 flags=0
//   DeviceIoControl device 12736450 in=34/1 out=1 returned overlapped=none
//   FormatMessageA flags=1300 source=none error=5 language=400 size=0 arguments=none
//   LocalFree message|unknown    Sleep 2000 (decimal)        Trace SOURCE: TEXT
// GetLastError, InitializeSecurityDescriptor and SetSecurityDescriptorDacl are not lines:
// the first answers what the last failing (or SetsLastError) step set, the other two show in CreateMutexA's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"

namespace fake {

inline HANDLE const kMutex = reinterpret_cast<HANDLE>(0x1001);  // any name but Global\...
inline HANDLE const kGlobalMutex = reinterpret_cast<HANDLE>(0x1003);
inline HANDLE const kDevice = reinterpret_cast<HANDLE>(0x2002);

// What the platform answers to one call. Made only by the named constructors below.
class Answer {
 public:
  // The call's ordinary success: I2C_Open 1, the transfers 0 (a receive then writes
  // nothing), a handle of the lock or the device, WAIT_OBJECT_0, TRUE, a tick count of 0.
  static Answer Ok() { return Answer(Kind::Ok); }
  // An integer result as given: I2C_Open, I2C_Send, I2C_Receive (writing nothing),
  // WaitForSingleObject, GetTickCount.
  static Answer Value(std::int64_t result) { return Answer(Kind::Value, result); }
  // CreateMutexA null, CreateFileA INVALID_HANDLE_VALUE, DeviceIoControl FALSE or
  // WaitForSingleObject WAIT_FAILED, with `lastError` for GetLastError.
  static Answer Fails(DWORD lastError) { return Answer(Kind::Fails, lastError); }
  // I2C_Receive delivers exactly these bytes and returns 0; any other count fails it.
  static Answer Bytes(std::vector<std::uint8_t> bytes);
  // DeviceIoControl completes with this byte in its output and 1 byte returned.
  static Answer Byte(std::uint8_t byte) { return Answer(Kind::Byte, byte); }
  // DeviceIoControl completes and writes no output.
  static Answer NoData() { return Answer(Kind::NoData); }
  // FormatMessageA hands over this text, which the library must give back with LocalFree.
  static Answer Text(std::string text);
  // FormatMessageA knows no text for the number and returns 0.
  static Answer NoText() { return Answer(Kind::NoText); }
  // A trace line or LocalFree that leaves `lastError` behind, as a real hook or system
  // call may: a sentinel that an error number reported after it must not become.
  static Answer SetsLastError(DWORD lastError) {
    return Answer(Kind::SetsLastError, lastError);
  }

  enum class Kind { Ok, Value, Fails, Bytes, Byte, NoData, Text, NoText, SetsLastError };
  Kind kind;
  std::int64_t value = 0;
  std::vector<std::uint8_t> bytes;
  std::string text;

 private:
  explicit Answer(Kind k, std::int64_t v = 0) : kind(k), value(v) {}
};

struct Step {
  std::string call;
  Answer answer = Answer::Ok();
};
using Chat = std::vector<Step>;

// The chats one after another, for scenarios made of repeated pieces.
Chat Join(std::initializer_list<Chat> parts);

// Starts a conversation: `script` answers the calls from now on; nothing is recorded yet.
void Play(Chat script);

// The lines recorded since Play.
const std::vector<std::string>& Conversation();

// Empty when the conversation so far is exactly `expected`'s calls; otherwise both
// conversations side by side, the first differing line marked.
std::string Differences(const Chat& expected);

}  // namespace fake
