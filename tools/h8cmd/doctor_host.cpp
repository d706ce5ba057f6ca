/*
 * Turns what the system answered about the processor, the AppContainer and the integrity level
 * into one Finding each: a name, a verdict, a headline, a detail and a hint. The three verdict
 * functions share no state and make no system call, so their order is free. Each settles the
 * unread case first, because the value passed along with it then says nothing.
 */
#include "doctor_host.h"

#include <cstdio>

namespace h8cmd::verdicts {

namespace {

// Pads to at least four digits, so 0x14C gives "0x014C". A full 32-bit value takes ten characters
// and the terminator, which fits the buffer.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// Each test is an upper bound, so the tests must stay in ascending order. A level between two
// constants gets the lower name: 0x2100 is "medium".
const char* LevelName(std::uint32_t level) {
  if (level < kIntegrityLow) return "untrusted";
  if (level < kIntegrityMedium) return "low";
  if (level < kIntegrityHigh) return "medium";
  if (level < kIntegritySystem) return "high: elevated";
  return "system";
}

}  // namespace

Finding Machine(bool known, std::uint16_t nativeMachine) {
  const char* name = "machine";
  // Must come before the comparisons: a machine left at 0 would otherwise fall through to the last
  // return and fail as another processor.
  if (!known)
    return {name, Verdict::kOk, "x86 or x64 Windows",
            "IsWow64Process2 is missing: a Windows older than 10 version 1511, which has no "
            "ARM64 edition",
            ""};
  if (nativeMachine == kMachineX64)
    return {name, Verdict::kOk, "x64 Windows", "64-bit; 32-bit programs run under WoW64", ""};
  if (nativeMachine == kMachineX86)
    return {name, Verdict::kOk, "x86 Windows", "32-bit", ""};
  // The native machine decides, not the one this process runs as, so an emulated x86 or x64 h8cmd
  // still ends here.
  if (nativeMachine == kMachineArm64)
    return {name, Verdict::kFailed, "ARM64 Windows",
            "x86 and x64 programs run emulated here, kernel drivers do not",
            "there is no port-access driver behind \\\\.\\LM78 for ARM64 Windows, so the "
            "device never opens and every call of ZELH8w.dll answers 0: run the controller's "
            "clients on the x86 or x64 machine it belongs to"};
  return {name, Verdict::kFailed, "Windows for another processor",
          "native machine " + Hex(nativeMachine),
          "ZELH8w.dll and the port-access driver are for x86 and x64 Windows only"};
}

Finding AppContainer(bool known, bool inContainer, const std::string& errorText) {
  const char* name = "app container";
  if (!known)
    return {name, Verdict::kWarning, "whether h8cmd runs in an AppContainer is unknown",
            errorText,
            "a client in an AppContainer cannot share the lock with other programs: run "
            "clients as ordinary desktop programs"};
  if (inContainer)
    return {name, Verdict::kFailed, "running in an AppContainer",
            "its named objects live in a namespace of its own",
            "a client started like this (a packaged or sandboxed app) has a lock that excludes "
            "no one outside its container, and \\\\.\\LM78 does not open for it: run the "
            "controller's clients as ordinary desktop programs"};
  return {name, Verdict::kOk, "not in an AppContainer",
          "the lock's names are the session's and the machine's, as for every program", ""};
}

Finding Integrity(bool known, std::uint32_t level, const std::string& errorText) {
  const char* name = "integrity";
  if (!known)
    return {name, Verdict::kWarning, "the integrity level is unknown", errorText,
            "a client at low integrity cannot open the lock that a normal program made: run "
            "clients at medium integrity or above"};
  // Built only once the level is known; an unread 0 would be described as "untrusted".
  const std::string detail = "integrity level " + Hex(level) + " (" + LevelName(level) + ")";
  // The bound is exclusive: 0x1FFF fails and 0x2000 passes.
  if (level < kIntegrityMedium)
    return {name, Verdict::kFailed, "running below medium integrity", detail,
            "Windows refuses a low-integrity process the lock made at medium integrity (by "
            "any ordinary program), so its calls of ZELH8w.dll answer 0, and the device may "
            "not open either: run the client outside the sandbox (a browser's or a reader's "
            "protected mode, a low-integrity launcher)"};
  return {name, Verdict::kOk, "medium integrity or above", detail, ""};
}

}  // namespace h8cmd::verdicts
