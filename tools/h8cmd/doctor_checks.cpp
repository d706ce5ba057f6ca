// The doctor's checks. Each looks at one thing the way the DLL or its loader would, and
// says what it saw; none of them changes anything that outlives the doctor.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "device/lm78_request.h"
#include "doctor.h"
#include "doctor_host_checks.h"
#include "doctor_verdicts.h"
#include "file_checks.h"
#include "front/command_lock_name.h"
#include "library.h"
#include "link/wake.h"
#include "shared/twin_protocol.h"
#include "simulator_flavour.h"
#include "utf8.h"

namespace h8cmd {
namespace {

// What the library sends for the status port (its low 8 bits go as the input byte).
constexpr BYTE kStatusPortLow = H8_STATUS_PORT & 0xFF;

using namespace files;
using verdicts::kBitnessHint;

// What the doctor learnt so far, for the checks that come later.
struct Exam {
  std::string dllPath;
  bool dllUsable = false;
  bool twin = false;  // dllPath is the 32-bit DLL in the twin's folder
  bool simulator = false;  // dllPath is the simulator flavour: no i2cW.dll, no device
  bool i2cFound = false;
  HANDLE device = INVALID_HANDLE_VALUE;
  HANDLE lock = nullptr;  // the session's name of the lock, then its global name
  bool lockOwned = false;
  HANDLE globalLock = nullptr;
  bool globalOwned = false;
  std::vector<Finding> findings;

  void Add(const char* check, Verdict verdict, const char* headline, std::string detail,
           std::string hint = "") {
    findings.push_back({check, verdict, headline, std::move(detail), std::move(hint)});
  }
};

std::string MachineText(WORD machine) {
  if (machine == kMachineI386) return "32-bit";
  if (machine == kMachineAmd64) return "64-bit";
  char text[32];
  std::snprintf(text, sizeof text, "machine 0x%04X", machine);
  return text;
}

// The file version from the DLL's VERSIONINFO, read as data: nothing of it runs, and a
// missing import does not stop it.
std::string FileVersion(const std::string& path) {
  constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;
  HMODULE image = LoadLibraryExW(text::Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  std::string text = "no version resource";
  if (!image) return text;
  constexpr WORD kVersionResourceType = 16;  // RT_VERSION
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kVersionResourceType));
  HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
  const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(image, found) : 0;
  // VS_FIXEDFILEINFO starts at its signature, on a 4-byte boundary.
  for (DWORD at = 0; data && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, data + at, sizeof info);
    if (info.dwSignature != kFixedInfoSignature) continue;
    char version[48];
    std::snprintf(version, sizeof version, "version %lu.%lu.%lu.%lu", info.dwFileVersionMS >> 16,
                  info.dwFileVersionMS & 0xFFFF, info.dwFileVersionLS >> 16,
                  info.dwFileVersionLS & 0xFFFF);
    text = version;
    break;
  }
  FreeLibrary(image);
  return text;
}

std::string ProcessText() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return std::string("h8cmd is a 32-bit process on ") +
         (wow64 ? "64-bit Windows" : "32-bit Windows");
}

// The version resource's text, "" without one.
std::string VersionOf(const std::string& path) {
  const std::string version = FileVersion(path);
  return version.rfind("version ", 0) == 0 ? version.substr(8) : "";
}

// A 64-bit ZELH8w.dll is the twin: its ZELH8w32 folder is checked, and the checks after
// this one look at the 32-bit DLL in it, which is what the twin's helper loads.
void CheckTwin(Exam& exam) {
  const std::string twin = exam.dllPath;
  verdicts::TwinLayout layout;
  layout.folder = Folder(twin) + ZELH8W_TWIN_FOLDER "\\";
  layout.folderFound = FolderExists(layout.folder);
  layout.helper = KindOf(layout.folder + ZELH8W_TWIN_HELPER);
  layout.library = KindOf(layout.folder + "ZELH8w.dll");
  layout.twinVersion = VersionOf(twin);
  if (layout.helper == verdicts::FileKind::kThirtyTwo)
    layout.helperVersion = VersionOf(layout.folder + ZELH8W_TWIN_HELPER);
  if (layout.library == verdicts::FileKind::kThirtyTwo)
    layout.libraryVersion = VersionOf(layout.folder + "ZELH8w.dll");
  exam.Add("library", Verdict::kOk, "ZELH8w.dll is the 64-bit twin",
           twin + ", " + FileVersion(twin) + ", 64-bit, for 64-bit programs; " + ProcessText());
  for (Finding& finding : verdicts::Twin(layout)) exam.findings.push_back(std::move(finding));
  exam.dllPath = layout.folder + "ZELH8w.dll";
  exam.dllUsable = layout.library == verdicts::FileKind::kThirtyTwo;
  exam.twin = true;
}

void CheckLibrary(Exam& exam) {
  const char* name = "library";
  if (!FileExists(exam.dllPath)) {
    exam.Add(name, Verdict::kFailed, "ZELH8w.dll not found", exam.dllPath,
             "put ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH; a missing DLL "
             "gives error 126");
    return;
  }
  WORD machine = 0;
  const bool image = ReadMachine(exam.dllPath, &machine);
  if (image && machine == kMachineAmd64) {
    CheckTwin(exam);
    return;
  }
  if (!image || machine != kMachineI386) {
    exam.Add(name, Verdict::kFailed, "ZELH8w.dll is not a 32-bit DLL",
             exam.dllPath + ": " + (machine ? MachineText(machine) : "not a Windows DLL") +
                 "; " + ProcessText(),
             kBitnessHint);
    return;
  }
  exam.dllUsable = true;
  if (FolderExists(Folder(exam.dllPath) + ZELH8W_TWIN_FOLDER)) {
    exam.Add(name, Verdict::kWarning, "a 32-bit ZELH8w.dll beside a " ZELH8W_TWIN_FOLDER " folder",
             exam.dllPath + ", " + FileVersion(exam.dllPath) + ", 32-bit; " + ProcessText(),
             ZELH8W_TWIN_FOLDER " belongs to the 64-bit twin: a 64-bit program here gets error "
             "193 from this DLL; put the twin (the release's x64\\ZELH8w.dll) here instead, or, "
             "for a 32-bit program, remove " ZELH8W_TWIN_FOLDER);
    return;
  }
  exam.Add(name, Verdict::kOk, "ZELH8w.dll found",
           exam.dllPath + ", " + FileVersion(exam.dllPath) + ", 32-bit; " + ProcessText());
}

// A line that needs the 32-bit DLL when the lines before found none to use: it says so,
// and which line to fix, rather than guess at a cause of its own.
bool SkippedWithoutLibrary(Exam& exam, const char* check, const char* headline) {
  if (exam.dllUsable) return false;
  const char* failed = "library";
  for (const Finding& finding : exam.findings)
    if (finding.verdict == Verdict::kFailed) failed = finding.check;
  exam.Add(check, Verdict::kWarning, headline,
           "there is no 32-bit ZELH8w.dll to look at in " + Folder(exam.dllPath),
           std::string("fix what the ") + failed + " line says first (see above)");
  return true;
}

// Looked for before the DLL is loaded, so that a missing import is named as such: the
// loader says error 126 for it, as for a missing ZELH8w.dll itself. PATH is this
// process's: a program started another way may have another one, and the twin's helper
// has the PATH of the program that loads the twin.
void CheckI2c(Exam& exam) {
  const char* name = "i2cW.dll";
  if (SkippedWithoutLibrary(exam, name, "i2cW.dll check skipped")) return;
  const std::string folder = Folder(exam.dllPath);
  const std::string searched = "the system folders, then PATH as h8cmd has it" +
                               std::string(exam.twin ? " (the twin's helper has the PATH of "
                                                       "the program that loads the twin)"
                                                     : "");
  const std::string path = FindImport(folder, L"i2cW.dll");
  if (path.empty()) {
    exam.Add(name, Verdict::kFailed, "i2cW.dll not found",
             "not in " + folder + ", " + searched,
             exam.twin ? "the 32-bit ZELH8w.dll imports i2cW.dll by name and cannot load "
                         "without it, so every call of the twin answers 0 (last error " +
                             verdicts::TwinCode(twin::kErrorLibraryNotLoaded) +
                             "); copy the 32-bit i2cW.dll into the " ZELH8W_TWIN_FOLDER " folder"
                       : "ZELH8w.dll imports i2cW.dll by name and cannot load without it (error "
                         "126, the same error as for a missing ZELH8w.dll); copy the 32-bit "
                         "i2cW.dll beside ZELH8w.dll");
    return;
  }
  exam.i2cFound = true;
  WORD machine = 0;
  if (!ReadMachine(path, &machine) || machine != kMachineI386) {
    exam.Add(name, Verdict::kFailed, "i2cW.dll is not a 32-bit DLL",
             path + ": " + (machine ? MachineText(machine) : "not a Windows DLL"),
             kBitnessHint);
    return;
  }
  if (Folder(path) == folder)
    exam.Add(name, Verdict::kOk, "i2cW.dll found beside ZELH8w.dll", path);
  else
    exam.Add(name, Verdict::kOk, "i2cW.dll found on the search path",
             path + ", after " + folder + ": " + searched);
}

void CheckDevice(Exam& exam) {
  // The library's own open: read and write access, read and write sharing.
  exam.device = CreateFileA(LM78_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  const DWORD error = exam.device == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  exam.findings.push_back(verdicts::Device(error, text::ErrorText(error)));
}

void CheckLoadState(Exam& exam) {
  const char* name = "load state";
  if (SkippedWithoutLibrary(exam, name, "load state skipped")) return;
  zelh8w::Library dll = zelh8w::Load(exam.dllPath.c_str(), LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll.module) {
    const DWORD error = GetLastError();
    verdicts::LoadFailure failure;
    failure.path = exam.dllPath;
    failure.error = error;
    failure.twin = exam.twin;
    failure.importFound = exam.i2cFound;
    const verdicts::LoadCause cause = verdicts::CauseOf(failure);
    exam.Add(name, Verdict::kFailed, "ZELH8w.dll cannot be loaded",
             text::ErrorText(error) + (cause.reason.empty() ? "" : "; " + cause.reason),
             cause.hint);
    return;
  }
  if (!dll.Complete()) {
    exam.Add(name, Verdict::kFailed, "ZELH8w.dll lacks the ZELH8w exports", exam.dllPath,
             "this is another DLL of that name: use the ZELH8w.dll of the release");
  } else if (dll.loaded() == 1) {
    exam.Add(name, Verdict::kOk, "H8DLL_loaded answers 1",
             exam.simulator ? "the simulated controller took its script: no channel or device "
                              "of the machine was opened"
                            : "the I2C channel and the device opened");
  } else if (exam.simulator) {
    const std::string refusal = SimulatorScriptRefusal(exam.dllPath);
    if (!refusal.empty())
      exam.Add(name, Verdict::kFailed, "the simulator's script is refused", refusal,
               "correct the item it names in ZELH8sim.txt beside the DLL or in ZELH8SIM_SCRIPT "
               "(docs\\clients.md lists the items), then restart the program");
    else
      exam.Add(name, Verdict::kFailed, "H8DLL_loaded answers 0",
               "the simulator's script makes I2C_Open fail (open_fail)",
               "remove open_fail from the script if the load should succeed");
  } else if (exam.device == INVALID_HANDLE_VALUE) {
    exam.Add(name, Verdict::kFailed, "H8DLL_loaded answers 0",
             "the library could not open \\\\.\\LM78 either",
             "fix the device first (see above), then restart every program that uses "
             "ZELH8w.dll: its load state is fixed when it loads");
  } else {
    exam.Add(name, Verdict::kFailed, "H8DLL_loaded answers 0",
             "\\\\.\\LM78 opens, so I2C_Open of i2cW.dll failed six times",
             "the I2C access library could not open its channel: check its own installation "
             "and the bus (diagnostic\\ZELH8w.dll under h8trace shows the attempts); then "
             "restart every program that uses ZELH8w.dll: its load state is fixed when it loads");
  }
  zelh8w::Unload(&dll);
}

// One of the lock's names taken with a zero-time wait, as a probe, made (or opened) as the
// library does, open to every account. A zero-time wait never blocks, so probing the
// second name while another process holds the first cannot deadlock anyone.
verdicts::NameProbe ProbeName(const char* lockName, HANDLE* handle, bool* owned) {
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  verdicts::NameProbe probe;
  SetLastError(ERROR_SUCCESS);  // only ERROR_ALREADY_EXISTS is promised on success
  *handle = CreateMutexA(&attributes, FALSE, lockName);
  const DWORD createError = GetLastError();
  if (!*handle) {
    probe.createError = createError;
    probe.errorText = text::ErrorText(createError);
    return probe;
  }
  probe.existed = createError == ERROR_ALREADY_EXISTS;
  const DWORD wait = WaitForSingleObject(*handle, 0);
  *owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (wait == WAIT_OBJECT_0) probe.wait = verdicts::LockWait::kFree;
  else if (wait == WAIT_ABANDONED) probe.wait = verdicts::LockWait::kAbandoned;
  else if (wait == WAIT_TIMEOUT) probe.wait = verdicts::LockWait::kHeld;
  else {
    probe.wait = verdicts::LockWait::kFailed;
    probe.errorText = text::ErrorText(GetLastError());
  }
  return probe;
}

// Both names in the library's order; what the doctor took it keeps for the status read.
void CheckLock(Exam& exam) {
  verdicts::LockProbe probe;
  probe.session = ProbeName(H8_COMMAND_LOCK_NAME, &exam.lock, &exam.lockOwned);
  if (exam.lock)
    probe.global = ProbeName(H8_COMMAND_LOCK_GLOBAL_NAME, &exam.globalLock, &exam.globalOwned);
  exam.findings.push_back(verdicts::Lock(probe));
}

// One status read while the lock is held, so that a driver that opens but refuses its
// read request is found; then the lock goes back.
void CheckStatusRead(Exam& exam) {
  const char* name = "status read";
  if (exam.simulator) {
    exam.Add(name, Verdict::kOk, "no status read", "the simulator flavour answers it itself");
  } else if (exam.device == INVALID_HANDLE_VALUE) {
    exam.Add(name, Verdict::kWarning, "status read skipped", "\\\\.\\LM78 did not open",
             "fix the device first (see above)");
  } else if (!exam.lockOwned || (exam.globalLock && !exam.globalOwned)) {
    exam.Add(name, Verdict::kWarning, "status read skipped",
             "the doctor reads only while it holds the lock, and it could not take it",
             "run the doctor again when the lock is free");
  } else {
    BYTE in = kStatusPortLow, out = 0;
    DWORD returned = 0;
    if (DeviceIoControl(exam.device, IOCTL_SIO_READ_BYTE, &in, 1, &out, 1, &returned, nullptr)) {
      char detail[96];
      std::snprintf(detail, sizeof detail, "status byte 0x%02X: %s", out,
                    out & H8_READY_BIT ? "the controller is awake"
                                    : "the controller sleeps (a read wakes it first)");
      exam.Add(name, Verdict::kOk, "the status byte reads", detail);
    } else {
      exam.Add(name, Verdict::kFailed, "the driver refuses reads", text::ErrorText(GetLastError()),
               "\\\\.\\LM78 opens but fails its read request, and every read of ZELH8w.dll "
               "then waits 40 s for a controller it cannot see: restart or reinstall the "
               "driver; security software may block its port access");
    }
  }
  if (exam.globalOwned) ReleaseMutex(exam.globalLock);
  if (exam.globalLock) CloseHandle(exam.globalLock);
  if (exam.lockOwned) ReleaseMutex(exam.lock);
  if (exam.lock) CloseHandle(exam.lock);
  if (exam.device != INVALID_HANDLE_VALUE) CloseHandle(exam.device);
  exam.globalLock = exam.lock = nullptr;
  exam.globalOwned = exam.lockOwned = false;
  exam.device = INVALID_HANDLE_VALUE;
}

void CheckSession(Exam& exam) {
  DWORD session = 0;
  const bool known = ProcessIdToSessionId(GetCurrentProcessId(), &session) != 0;
  exam.findings.push_back(
      verdicts::Session(known, session, known ? std::string() : text::ErrorText(GetLastError())));
}

}  // namespace

// Run in a program's folder without --dll, the doctor judges the DLL beside h8cmd.exe,
// which may not be the one that program loads: the line names both.
void CheckWorkingFolder(Exam& exam, const Options& options) {
  const std::string judged = LibraryPath(options);
  const std::string here = text::FullPath("ZELH8w.dll");
  if (!options.dllPath.empty() || !FileExists(here) ||
      lstrcmpiW(text::Wide(here).c_str(), text::Wide(judged).c_str()) == 0)
    return;
  exam.Add("library", Verdict::kWarning, "the working folder holds another ZELH8w.dll",
           "judged: " + judged + "; not judged: " + here,
           "a program started here may load that one: to judge it, run h8cmd doctor --dll \"" +
               here + "\"");
}

std::vector<Finding> Examine(const Options& options) {
  Exam exam;
  exam.dllPath = LibraryPath(options);
  CheckLibrary(exam);
  CheckWorkingFolder(exam, options);
  exam.simulator = exam.dllUsable && IsSimulatorFlavour(exam.dllPath);
  if (exam.simulator) {
    // It imports no i2cW.dll and opens no device: neither is looked for.
    exam.Add("flavour", Verdict::kWarning, kSimulatorMessage, exam.dllPath,
             "for developing and testing without the machine: a program that ships it "
             "never reaches the controller; use the release's ZELH8w.dll and the machine's "
             "i2cW.dll there");
  } else {
    CheckI2c(exam);
    CheckDevice(exam);
  }
  CheckLoadState(exam);
  CheckLock(exam);
  CheckStatusRead(exam);
  CheckSession(exam);
  ExamineHost(&exam.findings);
  return exam.findings;
}

}  // namespace h8cmd
