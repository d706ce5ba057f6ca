// The doctor's device, lock and session lines, from each answer the system can give, including
// those that no stand-in under Wine can provoke (a device refusing an open with access
// denied, a mutex that shuts this account out, a failed wait, a service's session 0).
#include <gtest/gtest.h>

#include <string>

#include "h8cmd/doctor_verdicts.h"

namespace {

using h8cmd::Finding;
using h8cmd::Verdict;
namespace verdicts = h8cmd::verdicts;
using verdicts::LockWait;

// A finding as one line, so that a table row compares every field at once.
std::string Describe(const Finding& f) {
  const char* verdict = f.verdict == Verdict::kOk        ? "ok"
                        : f.verdict == Verdict::kWarning ? "warning"
                                                         : "failed";
  return std::string(verdict) + " " + f.check + ": " + f.headline + " (" + f.detail + ")" +
         (f.hint.empty() ? "" : " hint: " + f.hint);
}

const std::string kDriverHint =
    "the port-access driver is not installed or not started: install or start it (security "
    "software may have quarantined it, as an unsigned port-access driver), then restart "
    "every program that uses ZELH8w.dll";

struct DeviceCase {
  std::uint32_t error;
  std::string line;
};

TEST(DoctorVerdicts, DeviceLineAndHintForEachOpenError) {
  const DeviceCase cases[] = {
      {0, "ok device: \\\\.\\LM78 opens (from this process)"},
      {2, "failed device: \\\\.\\LM78 does not open (error N) hint: " + kDriverHint},
      {3, "failed device: \\\\.\\LM78 does not open (error N) hint: " + kDriverHint},
      {5, "failed device: \\\\.\\LM78 does not open (error N) hint: access denied: run the "
          "program elevated, or give this account rights on the device"},
      {31, "failed device: \\\\.\\LM78 does not open (error N) hint: see the driver's "
           "installation, then restart every program that uses ZELH8w.dll"},
  };
  for (const DeviceCase& c : cases)
    EXPECT_EQ(Describe(verdicts::Device(c.error, "error N")), c.line) << "error " << c.error;
}

struct LockCase {
  verdicts::LockProbe probe;
  std::string line;
};

const std::string kHeldHint =
    " hint: a transaction in progress, or a program that keeps the mutex: then every send "
    "waits for ever and every read gives up after 10 s; end that program";

TEST(DoctorVerdicts, LockLineFromTheCreateAndTheWait) {
  const LockCase cases[] = {
      {{0, true, LockWait::kFree, ""},
       "ok lock: the lock is free (ZELH8_Command_Process exists)"},
      {{0, false, LockWait::kFree, ""},
       "ok lock: the lock is free (ZELH8_Command_Process: no process had it open, the doctor "
       "made it)"},
      {{0, true, LockWait::kHeld, ""},
       "warning lock: the lock is held by another process (ZELH8_Command_Process exists and "
       "is owned right now)" + kHeldHint},
      // Another doctor opened the mutex just made here and took it first: the line still
      // says who made it, and that it was taken since.
      {{0, false, LockWait::kHeld, ""},
       "warning lock: the lock is held by another process (ZELH8_Command_Process: no process "
       "had it open, the doctor made it, and another process has taken it since)" + kHeldHint},
      {{0, true, LockWait::kAbandoned, ""},
       "warning lock: the lock was abandoned (ZELH8_Command_Process exists; a process died "
       "while holding it) hint: the doctor took it and gives it back, as the next call "
       "would; find out why that program died"},
      {{0, true, LockWait::kFailed, "error 6: The handle is invalid"},
       "failed lock: the lock cannot be opened (waiting on it failed: error 6: The handle is "
       "invalid) hint: every call of ZELH8w.dll answers 0 while this lasts"},
      {{6, false, LockWait::kFree, "error 6: The handle is invalid"},
       "failed lock: the lock's name is taken by another kind of object (ZELH8_Command_Process "
       "is not a mutex (error 6: The handle is invalid)) hint: every call of ZELH8w.dll "
       "answers 0 while that object exists: end the program that made it (the name is per "
       "session)"},
      {{5, false, LockWait::kFree, "error 5: Access is denied"},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process: error 5: Access is "
       "denied) hint: another program made the mutex with rights that shut this account out: "
       "every call of ZELH8w.dll answers 0; end that program"},
      {{1450, false, LockWait::kFree, "error 1450"},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process: error 1450) hint: every "
       "call of ZELH8w.dll answers 0 while this lasts"},
  };
  for (const LockCase& c : cases) EXPECT_EQ(Describe(verdicts::Lock(c.probe)), c.line);
}

// Session 0, where services run, has a lock of its own: the one case that warns of two
// programs meeting on the bus while each holds "the" lock.
TEST(DoctorVerdicts, SessionLineWarnsOfSessionZero) {
  EXPECT_EQ(Describe(verdicts::Session(true, 1, "")),
            "ok session: a desktop session (session 1: the lock is shared with the programs of "
            "this session only)");
  EXPECT_EQ(Describe(verdicts::Session(true, 0, "")),
            "warning session: running in session 0 (a service) (the lock has no Global\\ "
            "prefix, so each session has its own) hint: services and desktop programs do not "
            "exclude each other on the bus: run every client of the controller in one session");
  EXPECT_EQ(Describe(verdicts::Session(false, 0, "error 5: Access is denied")),
            "warning session: the session is unknown (error 5: Access is denied) hint: the lock "
            "is per session: make sure every client runs in one session");
}

}  // namespace
