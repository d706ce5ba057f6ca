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
  // The last branch takes whatever is neither ok nor warning, so a new verdict value would print
  // as "failed" here.
  const char* verdict = f.verdict == Verdict::kOk        ? "ok"
                        : f.verdict == Verdict::kWarning ? "warning"
                                                         : "failed";
  // The hint is printed in full, and an empty one adds nothing, so a row that ends at the closing
  // bracket also demands that there is no hint.
  return std::string(verdict) + " " + f.check + ": " + f.headline + " (" + f.detail + ")" +
         (f.hint.empty() ? "" : " hint: " + f.hint);
}

// Shared by the rows for errors 2 and 3, file not found and path not found: on a device name both
// are taken to mean that no driver offers it.
const std::string kDriverHint =
    "the port-access driver is not installed or not started: install or start it (security "
    "software may have quarantined it, as an unsigned port-access driver), then restart "
    "every program that uses ZELH8w.dll";

// The error is the code that opening the device gave, with 0 for an open that worked.
struct DeviceCase {
  std::uint32_t error;
  std::string line;
};

TEST(DoctorVerdicts, DeviceLineAndHintForEachOpenError) {
  // Error 31 is here for the codes without advice of their own, which get a general hint. Error 5
  // must not get the driver hint: a device that refuses access does exist, so installing the
  // driver again would not help.
  const DeviceCase cases[] = {
      {0, "ok device: \\\\.\\LM78 opens (from this process)"},
      {2, "failed device: \\\\.\\LM78 does not open (error N) hint: " + kDriverHint},
      {3, "failed device: \\\\.\\LM78 does not open (error N) hint: " + kDriverHint},
      {5, "failed device: \\\\.\\LM78 does not open (error N) hint: access denied: run the "
          "program elevated, or give this account rights on the device"},
      {31, "failed device: \\\\.\\LM78 does not open (error N) hint: see the driver's "
           "installation, then restart every program that uses ZELH8w.dll"},
  };
  // The text stays "error N" in every row, which shows that the hint is chosen by the number and
  // the text is only passed through. It is handed over for error 0 too, where the line must not
  // show it.
  for (const DeviceCase& c : cases)
    EXPECT_EQ(Describe(verdicts::Device(c.error, "error N")), c.line) << "error " << c.error;
}

// The probe holds two answers in a fixed order: the session's name first, then the global name.
struct LockCase {
  verdicts::LockProbe probe;
  std::string line;
};

// Unlike kDriverHint, this and the next two carry the " hint: " that Describe puts in front,
// because the rows append them directly after the detail's closing bracket.
const std::string kHeldHint =
    " hint: a transaction in progress, or a program that keeps the mutex: then every send "
    "waits for ever and every read gives up after 10 s; end that program";
const std::string kAbandonedHint =
    " hint: the doctor took it and gives it back, as the next call would; find out why that "
    "program died";
const std::string kGlobalRefusedHint =
    " hint: ZELH8w.dll then goes on with ZELH8_Command_Process alone, so programs of other "
    "sessions (services, other users) do not keep off the bus while this one is on it: end the "
    "program that made the object under the global name";

// The fields are the error of the create, whether the mutex existed before it, the outcome of the
// wait, and the error text. Where the create failed, the wait field is a mere filler: kOtherKind
// and kDenied hold kFree, yet their lines speak only of the error.
const verdicts::NameProbe kExistsFree{0, true, LockWait::kFree, ""};
const verdicts::NameProbe kMadeFree{0, false, LockWait::kFree, ""};
const verdicts::NameProbe kExistsHeld{0, true, LockWait::kHeld, ""};
// Windows reports a mutex as abandoned when its owner ended without releasing it, and the waiter
// then owns it. That is why the hint speaks of giving it back.
const verdicts::NameProbe kAbandoned{0, true, LockWait::kAbandoned, ""};
const verdicts::NameProbe kWaitFailed{0, true, LockWait::kFailed, "error 6: The handle is invalid"};
// Windows answers a mutex create with error 6 when the name already belongs to an object of
// another type, and with error 5 when the mutex exists but its rights refuse the caller. The
// verdict tells the two apart by these numbers.
const verdicts::NameProbe kOtherKind{6, false, LockWait::kFree, "error 6: The handle is invalid"};
const verdicts::NameProbe kDenied{5, false, LockWait::kFree, "error 5: Access is denied"};

// The "Global\" prefix puts a name into the namespace that all sessions share; without it the name
// belongs to the caller's own session.
const std::string kGlobal = "Global\\ZELH8_Command_Process";

TEST(DoctorVerdicts, LockLineFromTheCreatesAndTheWaitsOfBothNames) {
  // The two names do not weigh the same. A refused create on the session's name fails the line,
  // and the detail then leaves the global name out, so those rows pass an empty second probe. The
  // same refusal on the global name only warns. A wait that failed counts as a failure on either
  // name, and an abandoned mutex as a warning on either. When both names are held, the headline is
  // the one for the session's name.
  const LockCase cases[] = {
      {{kExistsFree, kExistsFree},
       "ok lock: the lock is free (ZELH8_Command_Process exists; " + kGlobal + " exists)"},
      {{kMadeFree, kMadeFree},
       "ok lock: the lock is free (ZELH8_Command_Process: no process had it open, the doctor "
       "made it; " + kGlobal + ": no process had it open, the doctor made it)"},
      {{kExistsHeld, kExistsFree},
       "warning lock: the lock is held by another process (ZELH8_Command_Process exists and "
       "is owned right now; " + kGlobal + " exists)" + kHeldHint},
      // Another doctor opened the mutex just made here and took it first: the line still
      // says who made it, and that it was taken since.
      {{{0, false, LockWait::kHeld, ""}, kMadeFree},
       "warning lock: the lock is held by another process (ZELH8_Command_Process: no process "
       "had it open, the doctor made it, and another process has taken it since; " + kGlobal +
       ": no process had it open, the doctor made it)" + kHeldHint},
      // Only the global name held: a program of another session, for instance.
      {{kExistsFree, kExistsHeld},
       "warning lock: the lock's global name is held by another process (ZELH8_Command_Process "
       "exists; " + kGlobal + " exists and is owned right now) hint: a transaction in progress "
       "in this or another session (a service, another user), or a program that keeps the "
       "mutex: then every send waits for ever and every read gives up after 10 s; end that "
       "program"},
      {{kExistsHeld, kExistsHeld},
       "warning lock: the lock is held by another process (ZELH8_Command_Process exists and "
       "is owned right now; " + kGlobal + " exists and is owned right now)" + kHeldHint},
      {{kAbandoned, kExistsFree},
       "warning lock: the lock was abandoned (ZELH8_Command_Process exists; a process died "
       "while holding it; " + kGlobal + " exists)" + kAbandonedHint},
      {{kExistsFree, kAbandoned},
       "warning lock: the lock was abandoned (ZELH8_Command_Process exists; " + kGlobal +
       " exists; a process died while holding it)" + kAbandonedHint},
      {{kWaitFailed, kExistsFree},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process: waiting on it failed: "
       "error 6: The handle is invalid; " + kGlobal + " exists) hint: every call of ZELH8w.dll "
       "answers 0 while this lasts"},
      {{kExistsFree, kWaitFailed},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process exists; " + kGlobal +
       ": waiting on it failed: error 6: The handle is invalid) hint: every call of ZELH8w.dll "
       "answers 0 while this lasts"},
      // The global name refused: the library goes on with the session's name alone.
      {{kExistsFree, kOtherKind},
       "warning lock: the lock's global name cannot be opened (ZELH8_Command_Process exists; " +
       kGlobal + ": error 6: The handle is invalid (another kind of object holds it))" +
       kGlobalRefusedHint},
      {{kExistsFree, kDenied},
       "warning lock: the lock's global name cannot be opened (ZELH8_Command_Process exists; " +
       kGlobal + ": error 5: Access is denied)" + kGlobalRefusedHint},
      // Held outweighs refused: the line names what keeps calls waiting.
      {{kExistsHeld, kDenied},
       "warning lock: the lock is held by another process (ZELH8_Command_Process exists and "
       "is owned right now; " + kGlobal + ": error 5: Access is denied)" + kHeldHint},
      // The session's name refused: nothing goes on, whatever the global name.
      {{kOtherKind, {}},
       "failed lock: the lock's name is taken by another kind of object (ZELH8_Command_Process "
       "is not a mutex (error 6: The handle is invalid)) hint: every call of ZELH8w.dll "
       "answers 0 while that object exists: end the program that made it (the name is per "
       "session)"},
      {{kDenied, {}},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process: error 5: Access is "
       "denied) hint: another program made the mutex with rights that shut this account out: "
       "every call of ZELH8w.dll answers 0; end that program"},
      {{{1450, false, LockWait::kFree, "error 1450"}, {}},
       "failed lock: the lock cannot be opened (ZELH8_Command_Process: error 1450) hint: every "
       "call of ZELH8w.dll answers 0 while this lasts"},
  };
  // The whole line is compared, so a change to any wording of the lock verdict has to be made in
  // this table as well.
  for (const LockCase& c : cases) EXPECT_EQ(Describe(verdicts::Lock(c.probe)), c.line);
}

// In session 0, where services run, both names are one object; elsewhere the global name
// joins the sessions. Only an unknown session warns.
TEST(DoctorVerdicts, SessionLineSaysWhichObjectsTheNamesAre) {
  // The arguments are whether the session is known, its number, and the error text. Session 1
  // stands for the sessions other than 0, in which the two names are separate objects.
  EXPECT_EQ(Describe(verdicts::Session(true, 1, "")),
            "ok session: a desktop session (session 1: the lock's first name is this "
            "session's, its global name the whole machine's)");
  EXPECT_EQ(Describe(verdicts::Session(true, 0, "")),
            "ok session: running in session 0 (a service) (here the lock's two names are one "
            "object, the global one that copies of ZELH8w.dll in every session take)");
  // The number is 0 here as well, but the first argument is false, so it must not be read as
  // session 0.
  EXPECT_EQ(Describe(verdicts::Session(false, 0, "error 5: Access is denied")),
            "warning session: the session is unknown (error 5: Access is denied) hint: "
            "ZELH8w.dll excludes its copies in every session through the lock's global name; "
            "an older copy, which takes only the session's name, only those of its session");
}

// Why a load failed, as the doctor's load line and every verb's failure say it: from the
// file's kind first, then from the error and whether the import lies where the loader looks.
TEST(DoctorVerdicts, LoadCauseFromTheFileTheErrorAndTheImport) {
  using verdicts::FileKind;
  // The file kind, the error, the twin flag and the import flag are the whole input that varies;
  // the path is the same for each row.
  struct Row {
    FileKind file;
    std::uint32_t error;
    bool twin;
    bool importFound;
    // Either side of the bar may be empty. A reason is expected only where the file or the import
    // shows the cause; where the error alone speaks, there is at most a hint.
    std::string said;  // "reason | hint"
  };
  // Expected only for a file that is 32-bit and still gives error 193, since for the other kinds
  // the file itself already explains that number.
  const std::string bitness =
      "error 193 means a 64-bit DLL in a 32-bit program or the reverse: ZELH8w.dll, i2cW.dll "
      "and every program that loads them must all be 32-bit";
  // Error 126, module not found, is ambiguous: the DLL or something it imports may be missing. The
  // file kind settles the first, the import flag the second, and if both are present the hint
  // blames another dependency. The twin flag changes only the folder named for the copy. In the
  // last row the import is missing too, but error 5 does not point to it, so nothing is said.
  const Row rows[] = {
      {FileKind::kMissing, 126, false, true,
       "ZELH8w.dll not found | put ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH"},
      {FileKind::kSixtyFour, 193, false, true,
       "this is the 64-bit twin, for 64-bit programs | check it with h8cmd doctor --dll "
       "\"C:\\p\\ZELH8w.dll\""},
      {FileKind::kNotWindows, 193, false, true,
       "ZELH8w.dll is not a Windows DLL | use the ZELH8w.dll of the release"},
      {FileKind::kThirtyTwo, 126, false, false,
       "its import i2cW.dll is missing | copy the 32-bit i2cW.dll beside ZELH8w.dll"},
      {FileKind::kThirtyTwo, 126, true, false,
       "its import i2cW.dll is missing | copy the 32-bit i2cW.dll into the ZELH8w32 folder"},
      {FileKind::kThirtyTwo, 126, false, true,
       " | another DLL that ZELH8w.dll or i2cW.dll needs is missing"},
      {FileKind::kThirtyTwo, 193, false, true, " | " + bitness},
      {FileKind::kThirtyTwo, 5, false, false, " | "},
  };
  for (const Row& row : rows) {
    // Made anew for each row, so no field carries over from the row before.
    verdicts::LoadFailure failure;
    // The path matters to the 64-bit row, whose hint repeats it in quotes inside a command.
    failure.path = "C:\\p\\ZELH8w.dll";
    failure.error = row.error;
    failure.file = row.file;
    failure.twin = row.twin;
    failure.importFound = row.importFound;
    const verdicts::LoadCause cause = verdicts::CauseOf(failure);
    // Several rows share error 126 or 193, so the number alone does not identify a failing row;
    // the compared text does.
    EXPECT_EQ(cause.reason + " | " + cause.hint, row.said) << "error " << row.error;
  }
}

}  // namespace
