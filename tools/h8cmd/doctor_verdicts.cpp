/*
 * Chooses the verdict, text and hint for the device, the lock, the session and the 64-bit twin's
 * files, and the cause of a refused DLL load. Everything comes from probe results passed in;
 * nothing here asks the system or keeps state. Within a function the order of the tests is the
 * ranking of the troubles: the first match gives the headline, and for the lock the detail still
 * describes both names. The twin's lines build on each other, a later one being added only when
 * the earlier facts give it a meaning.
 */
#include "doctor_verdicts.h"

#include <cstdio>

#include "front/command_lock_name.h"
#include "shared/twin_protocol.h"

namespace h8cmd::verdicts {

namespace {

// Shared by two failures of the lock line: a session name that cannot be created for a reason
// without a hint of its own, and a wait that failed on either name.
constexpr char kEveryCallFails[] = "every call of ZELH8w.dll answers 0 while this lasts";

}  // namespace

// An open error of 0 is the only success. Errors 2, 3 and 5 get hints of their own, and any other
// number keeps the general one, with the system's message as the detail.
Finding Device(std::uint32_t openError, const std::string& errorText) {
  const char* name = "device";
  if (openError == 0) return {name, Verdict::kOk, "\\\\.\\LM78 opens", "from this process", ""};
  const char* hint = "see the driver's installation, then restart every program that uses "
                     "ZELH8w.dll";
  if (openError == kErrorFileNotFound || openError == kErrorPathNotFound)
    hint = "the port-access driver is not installed or not started: install or start it (security "
           "software may have quarantined it, as an unsigned port-access driver), then "
           "restart every program that uses ZELH8w.dll";
  else if (openError == kErrorAccessDenied)
    hint = "access denied: run the program elevated, or give this account rights on the "
           "device";
  return {name, Verdict::kFailed, "\\\\.\\LM78 does not open", errorText, hint};
}

namespace {

// One name's state for the lock line's detail.
std::string NameState(const std::string& lock, const NameProbe& probe) {
  // Tested first because no wait took place without a handle: the probe's wait would still read
  // kFree, its default, and the name would be described as usable.
  if (probe.createError != 0) return lock + ": " + probe.errorText;
  const std::string where =
      probe.existed ? lock + " exists" : lock + ": no process had it open, the doctor made it";
  // Every state but kFailed returns from inside the switch. A free mutex that the doctor had to
  // create gives "<name>: no process had it open, the doctor made it".
  switch (probe.wait) {
    case LockWait::kFree: return where;
    case LockWait::kAbandoned: return where + "; a process died while holding it";
    case LockWait::kHeld:
      // If the doctor's own create made the mutex and the wait still found it held, another
      // process took it between the two calls; the wording follows that order of events.
      return where + (probe.existed ? " and is owned right now"
                                    : ", and another process has taken it since");
    case LockWait::kFailed: break;
  }
  return lock + ": waiting on it failed: " + probe.errorText;
}

}  // namespace

// Ranks the troubles of the two names: a session name that cannot be created, a failed wait, a
// held name, an abandoned one, and last a global name that cannot be opened. For example, with the
// session's name held and the global create refused with error 5, the headline says that the lock
// is held, and the refusal appears in the detail only.
Finding Lock(const LockProbe& probe) {
  const char* name = "lock";
  const std::string lock = H8_COMMAND_LOCK_NAME;
  const NameProbe& first = probe.session;
  const NameProbe& global = probe.global;
  if (first.createError == kErrorInvalidHandle)
    return {name, Verdict::kFailed, "the lock's name is taken by another kind of object",
            lock + " is not a mutex (" + first.errorText + ")",
            "every call of ZELH8w.dll answers 0 while that object exists: end the program "
            "that made it (the name is per session)"};
  // With the session's name refused the global probe is left out of the finding, since the library
  // waits for that name only after it owns this one.
  if (first.createError != 0)
    return {name, Verdict::kFailed, "the lock cannot be opened", lock + ": " + first.errorText,
            first.createError == kErrorAccessDenied
                ? "another program made the mutex with rights that shut this account out: "
                  "every call of ZELH8w.dll answers 0; end that program"
                : kEveryCallFails};
  // The global name is the library's second: it waits for it only once it owns the first,
  // and goes on without it when it cannot be opened.
  const bool globalOpened = global.createError == 0;
  // The global wait counts only if that name was opened, as its default value is no answer. The
  // session's wait needs no such test, because a failed create of that name has returned above.
  auto either = [&](LockWait wait) {
    return first.wait == wait || (globalOpened && global.wait == wait);
  };
  // Describes both names whichever one decides the verdict, so a second trouble that the ranking
  // hides can still be read here.
  const std::string detail =
      NameState(lock, first) + "; " + NameState(H8_COMMAND_LOCK_GLOBAL_NAME, global);
  // Comes before the held and abandoned tests: a session name that is held together with a global
  // wait that failed gives kFailed, not a warning.
  if (either(LockWait::kFailed))
    return {name, Verdict::kFailed, "the lock cannot be opened", detail, kEveryCallFails};
  // The session's name goes before the global one, in the order the library takes them. If both
  // are held, this headline wins.
  if (first.wait == LockWait::kHeld)
    return {name, Verdict::kWarning, "the lock is held by another process", detail,
            "a transaction in progress, or a program that keeps the mutex: then every send "
            "waits for ever and every read gives up after 10 s; end that program"};
  if (globalOpened && global.wait == LockWait::kHeld)
    return {name, Verdict::kWarning, "the lock's global name is held by another process", detail,
            "a transaction in progress in this or another session (a service, another user), "
            "or a program that keeps the mutex: then every send waits for ever and every "
            "read gives up after 10 s; end that program"};
  // Comes after both held tests, so an abandoned session name with a held global one is reported
  // as held: that is what blocks a call now.
  if (either(LockWait::kAbandoned))
    return {name, Verdict::kWarning, "the lock was abandoned", detail,
            "the doctor took it and gives it back, as the next call would; find out why "
            "that program died"};
  // Only a session name that is free gets this far. The verdict is a warning rather than a failure
  // because the library goes on with that name alone.
  if (!globalOpened)
    return {name, Verdict::kWarning, "the lock's global name cannot be opened",
            global.createError == kErrorInvalidHandle
                ? detail + " (another kind of object holds it)"
                : detail,
            "ZELH8w.dll then goes on with " H8_COMMAND_LOCK_NAME_TEXT " alone, so programs of other "
            "sessions (services, other users) do not keep off the bus while this one is on "
            "it: end the program that made the object under the global name"};
  // Reached only when both names were opened and both waits answered kFree.
  return {name, Verdict::kOk, "the lock is free", detail, ""};
}

// Reports how far the lock reaches and never fails. The unread case has to be settled before the
// comparison with 0, or a session passed as 0 for want of an answer would be taken for a
// service's.
Finding Session(bool known, std::uint32_t session, const std::string& errorText) {
  const char* name = "session";
  if (!known)
    return {name, Verdict::kWarning, "the session is unknown", errorText,
            "ZELH8w.dll excludes its copies in every session through the lock's global name; "
            "an older copy, which takes only the session's name, only those of its session"};
  if (session == 0)
    return {name, Verdict::kOk, "running in session 0 (a service)",
            "here the lock's two names are one object, the global one that copies of "
            "ZELH8w.dll in every session take",
            ""};
  return {name, Verdict::kOk, "a desktop session",
          "session " + std::to_string(session) +
              ": the lock's first name is this session's, its global name the whole machine's",
          ""};
}

}  // namespace h8cmd::verdicts

namespace h8cmd::verdicts {

namespace {

const char* KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing: return "missing";
    case FileKind::kThirtyTwo: return "32-bit";
    case FileKind::kSixtyFour: return "64-bit";
    case FileKind::kNotWindows: return "not a Windows program";
  }
  // For a value outside the enumeration; the four named kinds have returned above.
  return "missing";
}

// Starts with a colon because it is appended to a hint that says what to copy, making one sentence
// of the two.
std::string WithoutIt(std::uint32_t code) {
  return ": without it every call of the twin answers 0 (last error " + TwinCode(code) + ")";
}

// Tests from the outside in: the folder, the helper's presence, then its kind, so the hint names
// the outermost thing to repair. The path is joined without a separator, so the layout's folder
// must end with one.
Finding Helper(const TwinLayout& layout) {
  const char* name = "helper";
  const std::string path = layout.folder + ZELH8W_TWIN_HELPER;
  const char* fromRelease =
      "copy " ZELH8W_TWIN_HELPER " from the release's x64\\" ZELH8W_TWIN_FOLDER
      " into " ZELH8W_TWIN_FOLDER;
  if (!layout.folderFound)
    return {name, Verdict::kFailed, "the " ZELH8W_TWIN_FOLDER " folder is missing beside the twin",
            layout.folder,
            "copy the folder x64\\" ZELH8W_TWIN_FOLDER " of the release, with all it holds, "
            "beside the twin" + WithoutIt(twin::kErrorHelperNotStarted)};
  if (layout.helper == FileKind::kMissing)
    return {name, Verdict::kFailed, ZELH8W_TWIN_HELPER " not found in " ZELH8W_TWIN_FOLDER, path,
            fromRelease + WithoutIt(twin::kErrorHelperNotStarted)};
  // Catches both a 64-bit file and one that is no Windows program; the detail tells them apart
  // through KindText, while the hint is the same.
  if (layout.helper != FileKind::kThirtyTwo)
    return {name, Verdict::kFailed, ZELH8W_TWIN_HELPER " is not a 32-bit program",
            path + ": " + KindText(layout.helper), fromRelease};
  return {name, Verdict::kOk, ZELH8W_TWIN_HELPER " found", path, ""};
}

// Expects that the folder exists, which Twin checks before calling it; otherwise a missing folder
// would be reported a second time as a missing DLL.
Finding Library(const TwinLayout& layout) {
  const char* name = "32-bit library";
  const std::string path = layout.folder + "ZELH8w.dll";
  const char* fromTop = "copy the 32-bit ZELH8w.dll (the release's top folder) into "
                        ZELH8W_TWIN_FOLDER;
  if (layout.library == FileKind::kMissing)
    return {name, Verdict::kFailed, "the 32-bit ZELH8w.dll not found in " ZELH8W_TWIN_FOLDER,
            path, fromTop + std::string(", beside the helper") +
                      WithoutIt(twin::kErrorLibraryNotLoaded)};
  // A 64-bit DLL gets its own hint, as it points to the twin having been copied into the wrong
  // folder; any other wrong kind gets the plain copy hint.
  if (layout.library != FileKind::kThirtyTwo)
    return {name, Verdict::kFailed, "the ZELH8w.dll in " ZELH8W_TWIN_FOLDER " is not a 32-bit DLL",
            path + ": " + KindText(layout.library),
            layout.library == FileKind::kSixtyFour
                ? "the twin was copied into " ZELH8W_TWIN_FOLDER ": put the 32-bit ZELH8w.dll "
                  "there, and the twin beside the 64-bit program only"
                : fromTop};
  return {name, Verdict::kOk, "the 32-bit ZELH8w.dll found in " ZELH8W_TWIN_FOLDER, path, ""};
}

// For the detail text only. Twin compares the raw strings, where a missing version resource is
// empty.
std::string VersionOrNone(const std::string& version) {
  return version.empty() ? "no version resource" : version;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be private to this source file.
const char* const kBitnessHint =
    "error 193 means a 64-bit DLL in a 32-bit program or the reverse: ZELH8w.dll, i2cW.dll "
    "and every program that loads them must all be 32-bit";

// The file's kind decides before the error number does: a missing, 64-bit or foreign file explains
// the failure by itself. The numbers are read only for a 32-bit DLL. An empty reason means that
// the facts do not settle the cause, and the hint may be empty as well.
LoadCause CauseOf(const LoadFailure& failure) {
  // Windows gives 126 both when the DLL itself is not found and when something it needs is not. As
  // a missing file has returned before the error is read, 126 then points to a dependency.
  constexpr std::uint32_t kModNotFound = 126, kBadExeFormat = 193;
  switch (failure.file) {
    case FileKind::kMissing:
      return {"ZELH8w.dll not found",
              "put ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH"};
    case FileKind::kSixtyFour:
      return {"this is the 64-bit twin, for 64-bit programs",
              "check it with h8cmd doctor --dll \"" + failure.path + "\""};
    case FileKind::kNotWindows:
      return {"ZELH8w.dll is not a Windows DLL", "use the ZELH8w.dll of the release"};
    case FileKind::kThirtyTwo: break;
  }
  if (failure.error == kBadExeFormat) return {"", kBitnessHint};
  if (failure.error != kModNotFound) return {"", ""};
  // With i2cW.dll found where the loader looks, 126 must concern some other dependency, which
  // cannot be named from these facts.
  if (failure.importFound) return {"", "another DLL that ZELH8w.dll or i2cW.dll needs is missing"};
  return {"its import i2cW.dll is missing",
          failure.twin ? "copy the 32-bit i2cW.dll into the " ZELH8W_TWIN_FOLDER " folder"
                       : "copy the 32-bit i2cW.dll beside ZELH8w.dll"};
}

// Keeps all eight digits, so a small code such as 2 comes out as "0x00000002".
std::string TwinCode(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// Gives one line if the folder is missing, two if either file is missing or not 32-bit, and three
// once both are 32-bit and their versions can be compared.
std::vector<Finding> Twin(const TwinLayout& layout) {
  std::vector<Finding> findings = {Helper(layout)};
  if (!layout.folderFound) return findings;
  findings.push_back(Library(layout));
  if (layout.helper != FileKind::kThirtyTwo || layout.library != FileKind::kThirtyTwo)
    return findings;
  const std::string detail = "the twin " + VersionOrNone(layout.twinVersion) + ", the helper " +
                             VersionOrNone(layout.helperVersion) + ", the 32-bit DLL " +
                             VersionOrNone(layout.libraryVersion);
  // An exact comparison of text: "1.2" and "1.2.0" count as different versions.
  const bool same = layout.twinVersion == layout.helperVersion &&
                    layout.helperVersion == layout.libraryVersion;
  // Three files without a version resource compare equal as empty strings; the second test keeps
  // that from passing as a match and sends it to the failing branch.
  if (same && !layout.twinVersion.empty())
    findings.push_back({"versions", Verdict::kOk,
                        "the twin and its 32-bit files are of one version", detail, ""});
  else
    findings.push_back({"versions", Verdict::kFailed,
                        "the twin and its 32-bit files are of different versions", detail,
                        "take the twin and its " ZELH8W_TWIN_FOLDER " folder from one release: a "
                        "helper of another version fails every call of the twin (last error " +
                            TwinCode(twin::kErrorVersionMismatch) + ")"});
  return findings;
}

}  // namespace h8cmd::verdicts
