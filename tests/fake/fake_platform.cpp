#include "fake_platform.h"

#include <algorithm>
#include <cstdio>

namespace fake {

Answer Answer::Bytes(std::vector<std::uint8_t> bytes) {
  Answer answer(Kind::Bytes);
  answer.bytes = std::move(bytes);
  return answer;
}

Answer Answer::Text(std::string text) {
  Answer answer(Kind::Text);
  answer.text = std::move(text);
  return answer;
}

Chat Join(std::initializer_list<Chat> parts) {
  Chat all;
  for (const Chat& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

namespace {

// There is no separate cursor: the size of `lines` is the index of the next step, so recording a
// line is also what advances the script.
Chat script;
std::vector<std::string> lines;
DWORD lastError = 0;
// Points into the text of a script step, so it is valid only until Play replaces the script.
const char* givenMessage = nullptr;

// Records `line` and gives the answer of the step at its place, or null when that step
// expects another call (the caller then fails the call).
const Answer* Take(std::string line) {
  // Taken before the push, so that the first call meets step 0. A mismatch still uses up its step:
  // with the script A, B, C and the calls A, X, B, X meets B and B meets C, and both fail.
  const std::size_t at = lines.size();
  lines.push_back(std::move(line));
  if (at >= script.size() || script[at].call != lines.back()) return nullptr;
  const Answer& answer = script[at].answer;
  // Done here rather than in the callers because DebugTrace and LocalFree ignore the returned
  // answer, yet must still leave this number behind.
  if (answer.kind == Answer::Kind::SetsLastError) lastError = static_cast<DWORD>(answer.value);
  return &answer;
}

// An answer of a kind that the call cannot give is a fault of the script: it shows as a
// difference in the recorded line.
void Misfit(const Answer& answer) {
  // Alters the line recorded last, so it must run before another call is recorded.
  lines.back() += " (the script's answer does not fit this call: kind " +
                  std::to_string(static_cast<int>(answer.kind)) + ")";
}

bool Fits(const Answer* answer, std::initializer_list<Answer::Kind> kinds) {
  // No note is added here: Take returns null only for a line that already differs from the script
  // or lies past its end.
  if (answer == nullptr) return false;
  if (std::find(kinds.begin(), kinds.end(), answer->kind) != kinds.end()) return true;
  Misfit(*answer);
  return false;
}

// The width is a minimum, not a limit: 5 gives "05" with the default, and 0x1300 with width 0
// gives "1300" without padding.
std::string Hex(unsigned value, int width = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

std::string HandleName(HANDLE handle) {
  if (handle == kMutex) return "lock";
  if (handle == kGlobalMutex) return "global";
  if (handle == kDevice) return "device";
  if (handle == nullptr) return "null";
  if (handle == INVALID_HANDLE_VALUE) return "invalid";
  return "unknown";
}

std::string WaitTime(DWORD milliseconds) {
  return milliseconds == INFINITE ? std::string("INFINITE") : std::to_string(milliseconds);
}

// The presence bit and the pointer are reported separately because they mean different things in
// Windows: a present null DACL lets everyone in, while an absent one leaves the default protection
// in force. The descriptor is read during the call, so the caller's structures need not outlive
// it.
std::string Describe(const SECURITY_ATTRIBUTES* attributes) {
  if (attributes == nullptr) return " attributes=none";
  std::string text = attributes->nLength == sizeof(SECURITY_ATTRIBUTES) ? " attributes=ok"
                                                                        : " attributes=badsize";
  text += " inherit=" + std::to_string(attributes->bInheritHandle);
  const auto* descriptor =
      static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
  if (descriptor == nullptr) return text + " descriptor=none";
  std::string dacl = (descriptor->Control & SE_DACL_PRESENT) ? "present" : "absent";
  dacl += descriptor->Dacl == nullptr ? ",null" : ",list";
  if (descriptor->Control & SE_DACL_DEFAULTED) dacl += ",defaulted";
  return text + " dacl=" + dacl + " revision=" + std::to_string(descriptor->Revision);
}

// Ok stands for the call's own success value, and Value is narrowed to 32 bits. Other kinds are
// marked in the line and give `failure`, as does a missing answer; the last error is not touched
// here.
std::int32_t IntegerOr(const Answer* answer, std::int32_t success, std::int32_t failure) {
  if (!Fits(answer, {Answer::Kind::Ok, Answer::Kind::Value})) return failure;
  return answer->kind == Answer::Kind::Ok ? success : static_cast<std::int32_t>(answer->value);
}

// A handle for Ok, or the failure value with the step's last error.
HANDLE HandleOr(const Answer* answer, HANDLE success, HANDLE failure) {
  if (!Fits(answer, {Answer::Kind::Ok, Answer::Kind::Fails})) {
    lastError = 0xFA4E;  // no step set one: a value no test expects
    return failure;
  }
  if (answer->kind == Answer::Kind::Ok) return success;
  lastError = static_cast<DWORD>(answer->value);
  return failure;
}

}  // namespace

// The old script's strings die here, so the pointer to the lent message has to be dropped with
// them.
void Play(Chat steps) {
  script = std::move(steps);
  lines.clear();
  lastError = 0;
  givenMessage = nullptr;
}

// This is the live list, not a snapshot: later calls append to it and Play empties it.
const std::vector<std::string>& Conversation() { return lines; }

std::string Differences(const Chat& expected) {
  std::size_t first = 0;
  // Stops at the first unequal pair or at the end of the shorter list. The result is empty only if
  // both lists end there, so a missing last call counts as a difference just as an extra one does.
  while (first < expected.size() && first < lines.size() && expected[first].call == lines[first])
    ++first;
  if (first == expected.size() && first == lines.size()) return {};

  auto printable = [](const std::string& text) {  // a trace text may hold line breaks
    std::string out;
    for (char c : text) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else out += c;
    }
    return out;
  };
  // Measured on the escaped text, where a CR LF pair takes four columns instead of two; measuring
  // the raw text would cut off or misalign the left column.
  std::size_t width = std::string("expected").size();
  for (const Step& step : expected) width = std::max(width, printable(step.call).size());
  auto row = [width](const std::string& mark, const std::string& number, std::string left,
                     const std::string& right) {
    left.resize(width, ' ');
    return mark + number + "  " + left + " | " + right + "\n";
  };
  std::string text = "the conversation differs from line " + std::to_string(first + 1) + ":\n";
  text += row("   ", "    ", "expected", "actual");
  const std::size_t count = std::max(expected.size(), lines.size());
  for (std::size_t i = 0; i < count; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%4zu", i + 1);
    text += row(i == first ? ">> " : "   ", number,
                i < expected.size() ? printable(expected[i].call) : "(nothing)",
                i < lines.size() ? printable(lines[i]) : "(nothing)");
  }
  return text;
}

}  // namespace fake

using fake::Answer;

extern "C" {

// --- The command lock ---
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name) {
  const std::string line = std::string("CreateMutexA ") + (name ? name : "(null)") +
                           " owner=" + std::to_string(initialOwner) + fake::Describe(attributes);
  // rfind with position 0 can match only at the start, so this is a prefix test. It selects the
  // handle, which is how later wait, release and close lines can say "global" or "lock".
  const bool global = name != nullptr && std::string(name).rfind("Global\\", 0) == 0;
  return fake::HandleOr(fake::Take(line), global ? fake::kGlobalMutex : fake::kMutex, nullptr);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const Answer* answer = fake::Take("WaitForSingleObject " + fake::HandleName(handle) + " " +
                                    fake::WaitTime(milliseconds));
  // Handled before IntegerOr, which does not accept Fails: the value here is an error number, not
  // a wait result.
  if (answer != nullptr && answer->kind == Answer::Kind::Fails) {
    fake::lastError = static_cast<DWORD>(answer->value);
    return WAIT_FAILED;
  }
  // The casts through a signed type lose nothing: WAIT_FAILED, 0xFFFFFFFF, goes in as -1 and comes
  // back as 0xFFFFFFFF.
  return static_cast<DWORD>(fake::IntegerOr(answer, static_cast<std::int32_t>(WAIT_OBJECT_0),
                                            static_cast<std::int32_t>(WAIT_FAILED)));
}

BOOL ReleaseMutex(HANDLE mutex) {
  return fake::IntegerOr(fake::Take("ReleaseMutex " + fake::HandleName(mutex)), TRUE, FALSE);
}

BOOL CloseHandle(HANDLE handle) {
  return fake::IntegerOr(fake::Take("CloseHandle " + fake::HandleName(handle)), TRUE, FALSE);
}

DWORD GetTickCount(void) {
  // An unexpected call also gives 0, so only the recorded line tells it from Ok. A wrap can be
  // scripted: 4294967290 followed by 5 gives an unsigned difference of 11.
  return static_cast<DWORD>(fake::IntegerOr(fake::Take("GetTickCount"), 0, 0));
}

BOOL InitializeSecurityDescriptor(void* descriptor, DWORD revision) {
  // Wipes the whole record, so a DACL set earlier would be lost. Until one is set, Describe
  // reports it as absent.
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

// --- The register device ---
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  const std::string line = std::string("CreateFileA ") + path + " access=" +
                           fake::Hex(access, 8) + " share=" + std::to_string(share) +
                           (attributes ? " attributes=some" : " attributes=none") +
                           " disposition=" + std::to_string(disposition) +
                           " flags=" + std::to_string(flags) +
                           (templateFile ? " template=some" : "");
  return fake::HandleOr(fake::Take(line), fake::kDevice, INVALID_HANDLE_VALUE);
}

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize,
                     LPVOID output, DWORD outputSize, DWORD* bytesReturned,
                     OVERLAPPED* overlapped) {
  std::string line = "DeviceIoControl " + fake::HandleName(device) + " " +
                     fake::Hex(controlCode, 8) + " in=";
  // The input byte is read only when the size covers it, so a request of size 0 never touches the
  // pointer.
  line += inputSize >= 1 ? fake::Hex(*static_cast<std::uint8_t*>(input)) : std::string("-");
  line += "/" + std::to_string(inputSize) + " out=" + std::to_string(outputSize);
  line += bytesReturned ? " returned" : " noreturned";
  line += overlapped ? " overlapped=some" : " overlapped=none";
  const Answer* answer = fake::Take(line);
  if (!fake::Fits(answer, {Answer::Kind::Byte, Answer::Kind::NoData, Answer::Kind::Fails})) {
    // The same sentinel as in HandleOr, so that an error number left from an earlier step cannot
    // pass for this call's.
    fake::lastError = 0xFA4E;
    return FALSE;
  }
  if (answer->kind == Answer::Kind::Fails) {
    fake::lastError = static_cast<DWORD>(answer->value);
    return FALSE;
  }
  // NoData also completes with TRUE, but leaves the output byte as the caller set it and reports 0
  // bytes returned.
  const bool writes = answer->kind == Answer::Kind::Byte && outputSize >= 1;
  if (writes) *static_cast<std::uint8_t*>(output) = static_cast<std::uint8_t>(answer->value);
  if (bytesReturned) *bytesReturned = writes ? 1 : 0;
  return TRUE;
}

// Reading does not clear the value, and the call is not recorded, so extra reads do not shift the
// script.
DWORD GetLastError(void) { return fake::lastError; }

DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments) {
  const Answer* answer = fake::Take(
      "FormatMessageA flags=" + fake::Hex(flags, 0) + (source ? " source=some" : " source=none") +
      " error=" + std::to_string(messageId) + " language=" + fake::Hex(languageId, 0) +
      " size=" + std::to_string(size) + (arguments ? " arguments=some" : " arguments=none"));
  if (!fake::Fits(answer, {Answer::Kind::Text, Answer::Kind::NoText})) return 0;
  // Without the allocate flag `buffer` would be a plain character array, and storing a pointer in
  // it would be wrong.
  if (answer->kind == Answer::Kind::NoText || !(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)) return 0;
  fake::givenMessage = answer->text.c_str();
  *reinterpret_cast<const char**>(buffer) = fake::givenMessage;
  // The length leaves out the terminating zero: "Access is denied." with CR LF gives 19.
  return static_cast<DWORD>(answer->text.size());
}

HLOCAL LocalFree(HLOCAL memory) {
  // Nothing is freed, since the text belongs to the script. Forgetting the pointer makes a second
  // release of the same text show up as "unknown", as a null pointer does.
  const bool given = memory != nullptr && memory == fake::givenMessage;
  if (given) fake::givenMessage = nullptr;
  fake::Take(given ? "LocalFree message" : "LocalFree unknown");
  return nullptr;
}

// --- Pauses and formatting (wsprintfA: sim/host/wsprintf.cpp, shared with the null platform) ---
void Sleep(DWORD milliseconds) { fake::Take("Sleep " + std::to_string(milliseconds)); }


// --- The I2C access library ---
std::int32_t I2C_Open(void) { return fake::IntegerOr(fake::Take("I2C_Open"), 1, 0); }

// Bytes are joined by single spaces, so 02 a1 5f to 60 becomes "I2C_Send 60 [02 a1 5f]", and a
// count of 0 gives "[]" without reading `bytes`. Success is 0 here, unlike I2C_Open, where it is
// 1.
std::int32_t I2C_Send(std::uint32_t address, const std::uint8_t* bytes, std::int32_t count) {
  std::string line = "I2C_Send " + fake::Hex(address) + " [";
  for (std::int32_t i = 0; i < count; ++i) line += (i ? " " : "") + fake::Hex(bytes[i]);
  return fake::IntegerOr(fake::Take(line + "]"), 0, 1);
}

std::int32_t I2C_Receive(std::uint32_t address, std::uint8_t* buffer, std::int32_t count) {
  const Answer* answer =
      fake::Take("I2C_Receive " + fake::Hex(address) + " " + std::to_string(count));
  if (answer != nullptr && answer->kind == Answer::Kind::Bytes) {
    // Checked before copying, so a script of the wrong length cannot overrun the caller's buffer.
    // The note makes the line differ from the expected one, so the mismatch is reported even if
    // the library handles the failure.
    if (answer->bytes.size() != static_cast<std::size_t>(count)) {
      fake::lines.back() += " (the script gives " + std::to_string(answer->bytes.size()) +
                            " bytes)";
      return 1;
    }
    std::copy(answer->bytes.begin(), answer->bytes.end(), buffer);
    return 0;
  }
  // Ok and Value set the result alone and leave the buffer untouched.
  return fake::IntegerOr(answer, 0, 1);
}

}  // extern "C"

// --- The trace hook ---
void DebugTrace(const char* source, const char* text) {
  // The text is copied into the line during the call, line breaks included, so the caller may
  // reuse its buffer afterwards.
  fake::Take(std::string("Trace ") + source + ": " + text);
}
