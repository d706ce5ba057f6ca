#include "fake_platform.h"

#include <cstdio>

namespace fake {

Script script;
std::vector<std::string> calls;

namespace {

DWORD lastError = 0;
const char* givenMessage = nullptr;

std::string Hex(unsigned value, int width = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

std::string HandleName(HANDLE handle) {
  if (handle == kMutex) return "mutex";
  if (handle == kDevice) return "device";
  if (handle == nullptr) return "null";
  if (handle == INVALID_HANDLE_VALUE) return "invalid";
  return "unknown";
}

template <typename T>
T Next(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T value = queue.front();
  queue.pop_front();
  return value;
}

}  // namespace

void Reset() {
  script = Script{};
  calls.clear();
  lastError = 0;
  givenMessage = nullptr;
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : calls)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

}  // namespace fake

using fake::calls;
using fake::script;

extern "C" {

std::int32_t I2C_Open(void) {
  calls.push_back("I2C_Open");
  return fake::Next(script.open, 1);
}

std::int32_t I2C_Send(std::uint32_t address, const std::uint8_t* bytes, std::int32_t count) {
  std::string line = "I2C_Send " + fake::Hex(address);
  for (std::int32_t i = 0; i < count; ++i) line += " " + fake::Hex(bytes[i]);
  calls.push_back(line);
  return fake::Next(script.send, 0);
}

std::int32_t I2C_Receive(std::uint32_t address, std::uint8_t* buffer, std::int32_t count) {
  calls.push_back("I2C_Receive " + fake::Hex(address) + " " + std::to_string(count));
  const std::int32_t result = fake::Next(script.receive, 0);
  if (result != 0) return result;
  const std::size_t left = script.reply.size() - script.replyTaken;
  if (count < 0 || static_cast<std::size_t>(count) > left) return 1;  // the controller fell silent
  for (std::int32_t i = 0; i < count; ++i) buffer[i] = script.reply[script.replyTaken++];
  return 0;
}

HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name) {
  std::string line = std::string("CreateMutexA ") + (name ? name : "(null)") +
                     " owner=" + std::to_string(initialOwner);
  if (attributes == nullptr) {
    line += " attributes=none";
  } else {
    line += attributes->nLength == sizeof(SECURITY_ATTRIBUTES) ? " attributes=ok"
                                                               : " attributes=badsize";
    line += " inherit=" + std::to_string(attributes->bInheritHandle);
    const auto* descriptor =
        static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
    if (descriptor == nullptr) {
      line += " descriptor=none";
    } else {
      std::string dacl = (descriptor->Control & SE_DACL_PRESENT) ? "present" : "absent";
      dacl += descriptor->Dacl == nullptr ? ",null" : ",list";
      if (descriptor->Control & SE_DACL_DEFAULTED) dacl += ",defaulted";
      line += " dacl=" + dacl + " revision=" + std::to_string(descriptor->Revision);
    }
  }
  calls.push_back(line);
  if (!script.mutexOpens) {
    fake::lastError = 5;
    return nullptr;
  }
  return fake::kMutex;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  calls.push_back("WaitForSingleObject " + fake::HandleName(handle) + " " +
                  (milliseconds == INFINITE ? std::string("INFINITE")
                                            : std::to_string(milliseconds)));
  return fake::Next(script.wait, WAIT_OBJECT_0);
}

BOOL ReleaseMutex(HANDLE mutex) {
  calls.push_back("ReleaseMutex " + fake::HandleName(mutex));
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  calls.push_back("CloseHandle " + fake::HandleName(handle));
  return TRUE;
}

BOOL InitializeSecurityDescriptor(void* descriptor, DWORD revision) {
  auto* record = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  *record = SECURITY_DESCRIPTOR{};
  record->Revision = static_cast<BYTE>(revision);
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(void* descriptor, BOOL present, ACL* dacl, BOOL defaulted) {
  auto* record = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  record->Control = static_cast<WORD>((present ? SE_DACL_PRESENT : 0) |
                                      (defaulted ? SE_DACL_DEFAULTED : 0));
  record->Dacl = dacl;
  return TRUE;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  calls.push_back(std::string("CreateFileA ") + path + " access=" + fake::Hex(access, 8) +
                  " share=" + std::to_string(share) +
                  (attributes ? " attributes=some" : " attributes=none") +
                  " disposition=" + std::to_string(disposition) +
                  " flags=" + std::to_string(flags) + (templateFile ? " template=some" : ""));
  if (!script.deviceOpens) {
    fake::lastError = script.openError;
    return INVALID_HANDLE_VALUE;
  }
  return fake::kDevice;
}

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize,
                     LPVOID output, DWORD outputSize, DWORD* bytesReturned,
                     OVERLAPPED* overlapped) {
  std::string line = "DeviceIoControl " + fake::HandleName(device) + " " +
                     fake::Hex(controlCode, 8) + " in=";
  line += inputSize >= 1 ? fake::Hex(*static_cast<std::uint8_t*>(input)) : std::string("-");
  line += "/" + std::to_string(inputSize) + " out=" + std::to_string(outputSize);
  line += bytesReturned ? " returned" : " noreturned";
  line += overlapped ? " overlapped=some" : " overlapped=none";
  calls.push_back(line);
  const fake::DeviceAnswer answer = fake::Next(script.device, script.deviceDefault);
  if (!answer.completes) {
    fake::lastError = answer.error;
    return FALSE;
  }
  if (answer.writesOutput) {
    *static_cast<std::uint8_t*>(output) = answer.byte;
    if (bytesReturned) *bytesReturned = 1;
  } else if (bytesReturned) {
    *bytesReturned = 0;
  }
  return TRUE;
}

DWORD GetLastError(void) { return fake::lastError; }

DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments) {
  calls.push_back("FormatMessageA flags=" + fake::Hex(flags, 0) +
                  (source ? " source=some" : " source=none") +
                  " error=" + std::to_string(messageId) +
                  " language=" + fake::Hex(languageId, 0) + " size=" + std::to_string(size) +
                  (arguments ? " arguments=some" : " arguments=none"));
  if (!script.messageText || !(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) return 0;
  fake::givenMessage = script.message.c_str();
  *reinterpret_cast<const char**>(buffer) = fake::givenMessage;
  return static_cast<DWORD>(script.message.size());
}

HLOCAL LocalFree(HLOCAL memory) {
  const bool given = memory != nullptr && memory == fake::givenMessage;
  calls.push_back(given ? "LocalFree ok" : "LocalFree unknown");
  if (given) fake::givenMessage = nullptr;
  return nullptr;
}

void Sleep(DWORD milliseconds) { calls.push_back("Sleep " + std::to_string(milliseconds)); }

}  // extern "C"

void DebugTrace(const char* source, const char* text) {
  calls.push_back(std::string("Trace ") + source + ": " + text);
}
