// The doctor's verdicts on what the system answered, apart from the calls that got the
// answers: which text and hint a line gets is decided here, where the host build checks
// each one, including answers that no stand-in can provoke.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doctor.h"

namespace h8cmd::verdicts {

// The system's error numbers that the verdicts tell apart.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;  // the name belongs to another kind of object

// The device line, from the error of the library's own open of \\.\LM78 (0: it opened);
// `errorText` is that error with the system's message.
Finding Device(std::uint32_t openError, const std::string& errorText);

enum class LockWait { kFree, kAbandoned, kHeld, kFailed };

// What one CreateMutexA of one of the lock's names and a zero-time wait on it answered.
struct NameProbe {
  std::uint32_t createError = 0;  // when no handle came back; 0 when one did
  bool existed = false;           // ERROR_ALREADY_EXISTS with the handle
  LockWait wait = LockWait::kFree;
  std::string errorText;          // createError's, or the failed wait's, with its message
};

// Both names, probed in the library's order: the session's, then the global one.
struct LockProbe {
  NameProbe session;
  NameProbe global;
};

// The lock line: which name is held, abandoned or refused. Whether the doctor made a
// mutex comes from the create itself, so that another process making it in between cannot
// make the line contradict itself.
Finding Lock(const LockProbe& probe);

// The session line: the library takes the lock under the session's name and the global
// one, which in session 0 are one object. `known` is false when the session could not be
// read (`errorText` says why).
Finding Session(bool known, std::uint32_t session, const std::string& errorText);

}  // namespace h8cmd::verdicts

namespace h8cmd::verdicts {

// What a file of the twin's layout turned out to be.
enum class FileKind { kMissing, kThirtyTwo, kSixtyFour, kNotWindows };

// What the doctor found beside a 64-bit ZELH8w.dll (the twin): its ZELH8w32 folder, the
// helper and the 32-bit DLL in it, and the three versions ("" without a version resource).
struct TwinLayout {
  std::string folder;  // the ZELH8w32 folder's path
  bool folderFound = false;
  FileKind helper = FileKind::kMissing;
  FileKind library = FileKind::kMissing;
  std::string twinVersion;
  std::string helperVersion;
  std::string libraryVersion;
};

// The helper's line, the 32-bit DLL's line and, when both are there, the versions' line.
std::vector<Finding> Twin(const TwinLayout& layout);

// What is known of a ZELH8w.dll that LoadLibrary refused.
struct LoadFailure {
  std::string path;            // as the doctor and the verbs print it
  std::uint32_t error = 0;     // LoadLibrary's last error
  FileKind file = FileKind::kThirtyTwo;
  bool twin = false;           // the 32-bit DLL in the twin's folder
  bool importFound = true;     // i2cW.dll lies where the loader looks for it
};

// Why the load failed, when the facts tell ("" when they do not), and what to do.
struct LoadCause {
  std::string reason;
  std::string hint;
};

// The cause as the doctor's load line and every verb's failure say it, alike.
LoadCause CauseOf(const LoadFailure& failure);

// The bitness mismatch that error 193 means.
extern const char* const kBitnessHint;

// "0x2A380002": a last-error code of the twin (shared/twin_protocol.h) as messages write it.
std::string TwinCode(std::uint32_t code);

}  // namespace h8cmd::verdicts
