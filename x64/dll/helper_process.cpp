#include "helper_process.h"

#include <bcrypt.h>

#include <cwchar>

#include "../shared/module_path.h"
#include "../shared/twin_protocol.h"
#include "missing_file.h"
#include "os/diagnostic.h"
#include "reply_check.h"

namespace twin {

namespace {

constexpr DWORD kFirstRetryMs = 1000;
constexpr DWORD kLongestRetryMs = 30000;
// A helper starts in tens of milliseconds; one that has not said hello by then never will.
constexpr DWORD kStartLimitMs = 10000;
// Control requests are answered at once (no call into the DLL is made on them).
constexpr DWORD kControlLimitMs = 10000;
constexpr DWORD kPipeBuffer = 4096;
constexpr DWORD kPathRoom = 32768;

// The last error, for a diagnostic line only: other builds make no call for it.
DWORD ErrorForLine() { return kDiagnostic ? GetLastError() : 0; }

// The helper's path as the debug channel takes it (the ANSI code page; what it cannot
// hold becomes '?'), for a diagnostic line only.
const char* HelperPathForLine();

SRWLOCK lock = SRWLOCK_INIT;
volatile LONG generation = 0;  // written under the lock; read by every call
LONG generationsStarted = 0;
HANDLE job = nullptr;
HANDLE process = nullptr;
DWORD helperPid = 0;
HANDLE control = nullptr;       // overlapped, so that no wait on it is without limit
HANDLE controlEvent = nullptr;
wchar_t pipeName[96];
DWORD lastFailure = 0;
ULONGLONG retryAt = 0;
DWORD retryDelay = kFirstRetryMs;

// Room for the current user's SID and an access list that grants that user alone.
alignas(8) std::uint8_t tokenUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
alignas(8) std::uint8_t accessList[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
SECURITY_DESCRIPTOR descriptor;
SECURITY_ATTRIBUTES currentUserOnly{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
bool securityReady = false;

wchar_t helperPath[kPathRoom];
wchar_t commandLine[kPathRoom + 128];

const char* HelperPathForLine() {
  static char path[512];
  if (!kDiagnostic) return "";
  const int n = WideCharToMultiByte(CP_ACP, 0, helperPath, -1, path, sizeof path, nullptr, nullptr);
  if (n <= 0) path[0] = '\0';
  return path;
}

// The current user alone, and only from the client's own integrity level up: the label
// keeps a process of the same user at a lower level (a sandbox, or the same user's
// unelevated programs when the client runs elevated) from making instances of the pipe
// or opening it for writing.
bool MakeSecurity() {
  if (securityReady) return true;
  // The client's integrity level, and a system access list that holds its label alone.
  alignas(8) static std::uint8_t tokenLevel[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  alignas(8) static std::uint8_t
      labelList[sizeof(ACL) + sizeof(SYSTEM_MANDATORY_LABEL_ACE) + SECURITY_MAX_SID_SIZE];
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  const BOOL got = GetTokenInformation(token, TokenUser, tokenUser, sizeof tokenUser, &size) &&
                   GetTokenInformation(token, TokenIntegrityLevel, tokenLevel, sizeof tokenLevel,
                                       &size);
  CloseHandle(token);
  if (!got) return false;
  PSID user = reinterpret_cast<TOKEN_USER*>(tokenUser)->User.Sid;
  PSID level = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(tokenLevel)->Label.Sid;
  ACL* acl = reinterpret_cast<ACL*>(accessList);
  ACL* label = reinterpret_cast<ACL*>(labelList);
  securityReady = InitializeAcl(acl, sizeof accessList, ACL_REVISION) &&
                  AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
                  InitializeAcl(label, sizeof labelList, ACL_REVISION) &&
                  AddMandatoryAce(label, ACL_REVISION, 0, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP,
                                  level) &&
                  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                  SetSecurityDescriptorSacl(&descriptor, TRUE, label, FALSE);
  return securityReady;
}

// ZELH8w32\ZELH8w32host.exe beside this DLL, found from the DLL's own wide path: never
// the working folder or PATH.
bool FindHelper() {
  return zelh8w::PathBesideThisModule(L"ZELH8w32\\ZELH8w32host.exe", helperPath, kPathRoom) &&
         GetFileAttributesW(helperPath) != INVALID_FILE_ATTRIBUTES;
}

// \\.\pipe\ZELH8w64-PID-RANDOM, with 128 random bits: not to be guessed by others.
bool MakePipeName() {
  std::uint8_t random[16];
  if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return false;
  int at = swprintf(pipeName, 96, L"\\\\.\\pipe\\ZELH8w64-%lu-", GetCurrentProcessId());
  if (at <= 0) return false;
  for (std::uint8_t byte : random) at += swprintf(pipeName + at, 96 - at, L"%02x", byte);
  return true;
}

HANDLE NewInstance(DWORD flags) {
  HANDLE pipe = CreateNamedPipeW(
      pipeName, PIPE_ACCESS_DUPLEX | flags,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &currentUserOnly);
  return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

// Waits for overlapped I/O on the control connection, up to `limitMs`, also ending when
// the helper does. False when it failed or did not finish (it is cancelled then).
bool FinishControl(OVERLAPPED* io, BOOL started, DWORD limitMs, DWORD* size) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  HANDLE waits[] = {controlEvent, process};
  if (WaitForMultipleObjects(2, waits, FALSE, limitMs) != WAIT_OBJECT_0) {
    CancelIo(control);
    GetOverlappedResult(control, io, size, TRUE);
    return false;
  }
  return GetOverlappedResult(control, io, size, FALSE) != 0;
}

// One request on the control connection and its checked reply.
bool AskControl(Kind kind, Reply* reply, DWORD* replySize) {
  Request request{};
  request.header = MakeHeader(kind);
  OVERLAPPED io{};
  io.hEvent = controlEvent;
  DWORD size = 0;
  if (!FinishControl(&io, WriteFile(control, &request, kRequestFixed, nullptr, &io),
                     kControlLimitMs, &size) || size != kRequestFixed)
    return false;
  io = OVERLAPPED{};
  io.hEvent = controlEvent;
  return FinishControl(&io, ReadFile(control, reply, sizeof *reply, nullptr, &io),
                       kControlLimitMs, replySize);
}

bool PeerIsHelper(HANDLE pipe) {
  ULONG pid = 0;
  return GetNamedPipeClientProcessId(pipe, &pid) && pid == helperPid;
}

void CloseIf(HANDLE* handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

void TearDown() {
  CloseIf(&control);
  CloseIf(&controlEvent);
  CloseIf(&job);  // kills the helper, even in the middle of a call
  CloseIf(&process);
  helperPid = 0;
  InterlockedExchange(&generation, 0);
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

// Starts the helper and greets it. 0, or the last-error code of the failure.
DWORD Start() {
  if (!FindHelper()) {
    const DWORD error = ErrorForLine();
    Diagnose("TwinStart: no helper at %s (error %lu)", HelperPathForLine(), error);
    return kErrorHelperNotStarted;
  }
  if (!MakeSecurity() || !MakePipeName()) {
    Diagnose("TwinStart: the pipe's access list or name not made (error %lu)", ErrorForLine());
    return kErrorHelperNotStarted;
  }
  // The first instance of the name is ours: nobody can have squatted on it.
  control = NewInstance(FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED);
  controlEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  job = CreateJobObjectW(nullptr, nullptr);
  if (!control || !controlEvent || !job) {
    Diagnose("TwinStart: the pipe, its event or the job object not made (error %lu)",
             ErrorForLine());
    return kErrorHelperNotStarted;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    Diagnose("TwinStart: the job object's limits not set (error %lu)", ErrorForLine());
    return kErrorHelperNotStarted;
  }

  // Our process id goes with the pipe's name: the helper serves no instance of it that
  // another process made.
  if (swprintf(commandLine, sizeof commandLine / sizeof *commandLine, L"\"%ls\" %ls %lu",
               helperPath, pipeName, GetCurrentProcessId()) <= 0)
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
    const DWORD error = ErrorForLine();
    Diagnose("TwinStart: CreateProcessW of %s failed (error %lu)", HelperPathForLine(), error);
    return kErrorHelperNotStarted;
  }
  process = info.hProcess;
  helperPid = info.dwProcessId;
  const bool inJob = AssignProcessToJobObject(job, process) != 0;
  const DWORD jobError = inJob ? 0 : ErrorForLine();
  if (!inJob) TerminateProcess(process, 1);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  if (!inJob) {
    Diagnose("TwinStart: the helper not put in its job object (error %lu)", jobError);
    return kErrorHelperNotStarted;
  }

  OVERLAPPED io{};
  io.hEvent = controlEvent;
  DWORD ignored = 0;
  const BOOL connected = ConnectNamedPipe(control, &io);
  if (!connected && GetLastError() != ERROR_PIPE_CONNECTED &&
      !FinishControl(&io, FALSE, kStartLimitMs, &ignored)) {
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
  if (!PeerIsHelper(control)) {
    Diagnose("TwinStart: the control pipe's other end is not the helper %lu", helperPid);
    return kErrorWrongPeer;
  }
  generationsStarted = generationsStarted % 0x7FFFFFFF + 1;
  InterlockedExchange(&generation, generationsStarted);
  return 0;
}

bool EnsureHelper() {
  if (generation) return true;
  if (lastFailure && GetTickCount64() < retryAt) {
    Diagnose("TwinStart: the last start failed (0x%lx); no new one for %llu ms", lastFailure,
             kDiagnostic ? static_cast<unsigned long long>(retryAt - GetTickCount64()) : 0ull);
    SetLastError(lastFailure);
    return false;
  }
  const DWORD failure = Start();
  if (failure == 0) {
    lastFailure = 0;
    retryDelay = kFirstRetryMs;
    return true;
  }
  TearDown();
  lastFailure = failure;
  retryAt = GetTickCount64() + retryDelay;  // from the failure: a start may take up to 10 s
  retryDelay = retryDelay * 2 > kLongestRetryMs ? kLongestRetryMs : retryDelay * 2;
  SetLastError(failure);
  return false;
}

// One more instance for a calling thread, which the helper connects on request.
bool Connect(Link* link) {
  HANDLE pipe = NewInstance(0);
  if (!pipe) {
    Diagnose("TwinConnect: no new instance of the pipe (error %lu)", ErrorForLine());
    SetLastError(kErrorHelperNotStarted);
    return false;
  }
  Reply reply;
  DWORD size = 0;
  if (!AskControl(kConnect, &reply, &size)) {
    Diagnose("TwinConnect: the helper's control pipe broke");
    CloseHandle(pipe);
    TearDown();  // the control connection broke: the helper is gone
    SetLastError(kErrorHelperLost);
    return false;
  }
  if (!ControlReplyOk(reply, size, kConnect) ||
      (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)) {
    Diagnose("TwinConnect: the helper refused a connection (status %ld, error %ld)",
             static_cast<long>(reply.status), static_cast<long>(reply.result));
    CloseHandle(pipe);
    SetLastError(kErrorHelperRefused);
    return false;
  }
  if (!PeerIsHelper(pipe)) {
    Diagnose("TwinConnect: the pipe's other end is not the helper %lu", helperPid);
    CloseHandle(pipe);
    SetLastError(kErrorWrongPeer);
    return false;
  }
  link->pipe = pipe;
  link->generation = generation;
  return true;
}

}  // namespace

LONG CurrentGeneration() { return generation; }

bool OpenLink(Link* link) {
  AcquireSRWLockExclusive(&lock);
  // A helper found dead on the way is started once more, at once.
  bool ok = EnsureHelper() && Connect(link);
  if (!ok && GetLastError() == kErrorHelperLost) ok = EnsureHelper() && Connect(link);
  ReleaseSRWLockExclusive(&lock);
  return ok;
}

void HelperFailed(LONG failed) {
  AcquireSRWLockExclusive(&lock);
  if (generation == failed) TearDown();
  ReleaseSRWLockExclusive(&lock);
}

void StopHelper() { TearDown(); }

}  // namespace twin
