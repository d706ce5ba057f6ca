#include "doctor_verdicts.h"

#include "front/command_lock_name.h"

namespace h8cmd::verdicts {

namespace {

constexpr char kEveryCallFails[] = "every call of ZELH8w.dll answers 0 while this lasts";

}  // namespace

Finding Device(std::uint32_t openError, const std::string& errorText) {
  const char* name = "device";
  if (openError == 0) return {name, Verdict::kOk, "\\\\.\\LM78 opens", "from this process", ""};
  const char* hint = "see the driver's installation, then restart every program that uses "
                     "ZELH8w.dll";
  if (openError == kErrorFileNotFound || openError == kErrorPathNotFound)
    hint = "the LM78 driver is not installed or not started: install or start it (security "
           "software may have quarantined it, as an unsigned port-access driver), then "
           "restart every program that uses ZELH8w.dll";
  else if (openError == kErrorAccessDenied)
    hint = "access denied: run the program elevated, or give this account rights on the "
           "device";
  return {name, Verdict::kFailed, "\\\\.\\LM78 does not open", errorText, hint};
}

Finding Lock(const LockProbe& probe) {
  const char* name = "lock";
  const std::string lock = H8_COMMAND_LOCK_NAME;
  if (probe.createError == kErrorInvalidHandle)
    return {name, Verdict::kFailed, "the lock's name is taken by another kind of object",
            lock + " is not a mutex (" + probe.errorText + ")",
            "every call of ZELH8w.dll answers 0 while that object exists: end the program "
            "that made it (the name is per session)"};
  if (probe.createError != 0)
    return {name, Verdict::kFailed, "the lock cannot be opened", lock + ": " + probe.errorText,
            probe.createError == kErrorAccessDenied
                ? "another program made the mutex with rights that shut this account out: "
                  "every call of ZELH8w.dll answers 0; end that program"
                : kEveryCallFails};
  const std::string where =
      probe.existed ? lock + " exists" : lock + ": no process had it open, the doctor made it";
  switch (probe.wait) {
    case LockWait::kFree:
      return {name, Verdict::kOk, "the lock is free", where, ""};
    case LockWait::kAbandoned:
      return {name, Verdict::kWarning, "the lock was abandoned",
              where + "; a process died while holding it",
              "the doctor took it and gives it back, as the next call would; find out why "
              "that program died"};
    case LockWait::kHeld:
      return {name, Verdict::kWarning, "the lock is held by another process",
              where + (probe.existed ? " and is owned right now"
                                     : ", and another process has taken it since"),
              "a transaction in progress, or a program that keeps the mutex: then every send "
              "waits for ever and every read gives up after 10 s; end that program"};
    case LockWait::kFailed:
      break;
  }
  return {name, Verdict::kFailed, "the lock cannot be opened",
          "waiting on it failed: " + probe.errorText, kEveryCallFails};
}

}  // namespace h8cmd::verdicts
