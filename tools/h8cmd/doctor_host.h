// The doctor's verdicts on the machine and on the process it runs in: where the product
// cannot serve a client however its files are laid out. Pure, like doctor_verdicts.h:
// the checks that ask Windows are in doctor_host_checks.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "doctor.h"

namespace h8cmd::verdicts {

// The machine field values (IMAGE_FILE_MACHINE_*) that IsWow64Process2 answers with.
constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

// The machine line, from the native machine that IsWow64Process2 gave. `known` is false
// where Windows lacks that function (before Windows 10 version 1511, of which no ARM64
// build exists).
Finding Machine(bool known, std::uint16_t nativeMachine);

// The app-container line, from the process token's TokenIsAppContainer; `known` is false
// when it could not be read (`errorText` says why).
Finding AppContainer(bool known, bool inContainer, const std::string& errorText);

// The integrity levels (the last part of the token's mandatory label SID).
constexpr std::uint32_t kIntegrityUntrusted = 0x0000;
constexpr std::uint32_t kIntegrityLow = 0x1000;
constexpr std::uint32_t kIntegrityMedium = 0x2000;
constexpr std::uint32_t kIntegrityHigh = 0x3000;
constexpr std::uint32_t kIntegritySystem = 0x4000;

// The integrity line, from the token's TokenIntegrityLevel; `known` as above.
Finding Integrity(bool known, std::uint32_t level, const std::string& errorText);

}  // namespace h8cmd::verdicts
