#include "helper_start.h"

#include <cwchar>

#include "../shared/module_path.h"
#include "control_exchange.h"
#include "helper_pipe.h"
#include "missing_file.h"
#include "peer_check.h"
#include "reply_check.h"

namespace twin {

namespace {

// A helper starts in tens of milliseconds; one that has not said hello by then never will.
constexpr DWORD kStartLimitMs = 10000;
using zelh8w::kPathRoom;

// The helper's path as the debug channel takes it (the ANSI code page; what it cannot
// hold becomes '?'), for a diagnostic line only.
const char* HelperPathForLine();

HANDLE job = nullptr;
HANDLE process = nullptr;
DWORD helperPid = 0;

wchar_t helperPath[kPathRoom];
wchar_t commandLine[kPathRoom + 128];

const char* HelperPathForLine() {
  static char path[512];
  if (!kDiagnostic) return "";
  const int n = WideCharToMultiByte(CP_ACP, 0, helperPath, -1, path, sizeof path, nullptr, nullptr);
  if (n <= 0) path[0] = '\0';
  return path;
}

// ZELH8w32\ZELH8w32host.exe beside this DLL, found from the DLL's own wide path: never
// the working folder or PATH.
bool FindHelper() {
  return zelh8w::PathBesideThisModule(L"ZELH8w32\\ZELH8w32host.exe", helperPath, kPathRoom) &&
         GetFileAttributesW(helperPath) != INVALID_FILE_ATTRIBUTES;
}

// Why a started helper failed its start: within the time limit, or with its exit code.
void DiagnoseHelperGone(const char* what) {
  if constexpr (kDiagnostic) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    if (code == STILL_ACTIVE)
      Diagnose("TwinStart: the helper %s within %lu ms", what, kStartLimitMs);
    else
      Diagnose("TwinStart: the helper %s: it ended with exit code %lu", what, code);
  }
}

// What a hello that HelloVerdict refused said.
void DiagnoseHello(DWORD verdict, const Reply& hello, DWORD size) {
  if (verdict == kErrorVersionMismatch) {
    Diagnose("TwinStart: the helper speaks version %u, this twin %u",
             static_cast<unsigned>(hello.header.version), static_cast<unsigned>(kVersion));
  } else if (verdict == kErrorLibraryNotLoaded) {
    // The loader says 126 for the DLL and for its import alike: name the one missing.
    MissingFile missing = MissingFile::kNone;
    if constexpr (kDiagnostic)
      if (hello.result == ERROR_MOD_NOT_FOUND) missing = MissingHelperFile(helperPath);
    if (missing == MissingFile::kImport)
      Diagnose("TwinStart: the helper could not load i2cW.dll (the 32-bit DLL's import): not "
               "in " ZELH8W_TWIN_FOLDER ", system folders or PATH (error %ld)",
               static_cast<long>(hello.result));
    else if (missing == MissingFile::kLibrary)
      Diagnose("TwinStart: the helper could not load the 32-bit ZELH8w.dll: " ZELH8W_TWIN_FOLDER
               "\\ZELH8w.dll is missing (error %ld)", static_cast<long>(hello.result));
    else
      Diagnose("TwinStart: the helper could not load the 32-bit ZELH8w.dll (error %ld)",
               static_cast<long>(hello.result));
  } else {
    Diagnose("TwinStart: the helper's hello refused (%lu bytes, status %ld, code 0x%lx)", size,
             static_cast<long>(hello.status), verdict);
  }
}

}  // namespace

DWORD StartHelper() {
  if (!FindHelper()) {
    const DWORD error = ErrorToDiagnose();
    Diagnose("TwinStart: no helper at %s (error %lu)", HelperPathForLine(), error);
    return kErrorHelperNotStarted;
  }
  if (!MakeSecurity() || !MakePipeName()) {
    Diagnose("TwinStart: the pipe's access list or name not made (error %lu)", ErrorToDiagnose());
    return kErrorHelperNotStarted;
  }
  const bool controlMade = MakeControl();
  job = CreateJobObjectW(nullptr, nullptr);
  if (!controlMade || !job) {
    Diagnose("TwinStart: the pipe, its event or the job object not made (error %lu)",
             ErrorToDiagnose());
    return kErrorHelperNotStarted;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    Diagnose("TwinStart: the job object's limits not set (error %lu)", ErrorToDiagnose());
    return kErrorHelperNotStarted;
  }

  // Our process id goes with the pipe's name: the helper serves no instance of it that
  // another process made.
  if (swprintf(commandLine, sizeof commandLine / sizeof *commandLine, L"\"%ls\" %ls %lu",
               helperPath, PipeName(), GetCurrentProcessId()) <= 0)
    return kErrorHelperNotStarted;
  // The helper works in its own folder, never in the client's: a DLL planted where the
  // client was started must not load into it. A folder too long to be a working folder
  // gives way to the system folder, which nobody but an administrator writes to.
  static wchar_t folder[kPathRoom];
  std::wcscpy(folder, helperPath);
  *std::wcsrchr(folder, L'\\') = L'\0';
  if (std::wcslen(folder) >= MAX_PATH - 2 && !GetSystemDirectoryW(folder, MAX_PATH))
    return kErrorHelperNotStarted;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_FORCEOFFFEEDBACK;  // a windowless program: no busy cursor
  PROCESS_INFORMATION info{};
  // No handle inherited, no window, the client's environment. Suspended until it is in
  // the job, so that it cannot outlive us even if we die right now.
  if (!CreateProcessW(helperPath, commandLine, nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      folder, &startup, &info)) {
    const DWORD error = ErrorToDiagnose();
    Diagnose("TwinStart: CreateProcessW of %s failed (error %lu)", HelperPathForLine(), error);
    return kErrorHelperNotStarted;
  }
  process = info.hProcess;
  helperPid = info.dwProcessId;
  const bool inJob = AssignProcessToJobObject(job, process) != 0;
  const DWORD jobError = inJob ? 0 : ErrorToDiagnose();
  if (!inJob) TerminateProcess(process, 1);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  if (!inJob) {
    Diagnose("TwinStart: the helper not put in its job object (error %lu)", jobError);
    return kErrorHelperNotStarted;
  }

  if (!AwaitConnected(process, kStartLimitMs)) {
    DiagnoseHelperGone("did not connect to its pipe");
    return kErrorHelperNotStarted;
  }

  Reply hello;
  DWORD size = 0;
  if (!AskControl(kHello, &hello, &size)) {
    DiagnoseHelperGone("did not answer the hello");
    return kErrorHelperNotStarted;
  }
  const DWORD verdict = HelloVerdict(hello, size, helperPid);
  if (verdict) {
    DiagnoseHello(verdict, hello, size);
    return verdict;
  }
  // Asked after the hello: before the first message Wine may not know the client yet.
  if (!PeerIsHelper(ControlPipe())) {
    Diagnose("TwinStart: the control pipe's other end is not the helper %lu", helperPid);
    return kErrorWrongPeer;
  }
  return 0;
}

void EndHelper() {
  CloseControl();
  CloseIf(&job);  // kills the helper, even in the middle of a call
  CloseIf(&process);
  helperPid = 0;
}

DWORD HelperPid() { return helperPid; }

}  // namespace twin
