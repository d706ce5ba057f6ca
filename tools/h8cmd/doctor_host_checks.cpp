// The doctor's look at the machine and at its own process: what Windows answers, handed to
// the verdicts of doctor_host.h. A client started the way h8cmd was (same account, same
// launcher) gets the same answers.
#include <windows.h>

#include "doctor_host.h"
#include "doctor_host_checks.h"
#include "utf8.h"

namespace h8cmd {
namespace {

Finding CheckMachine() {
  // Looked up, not imported: Windows before 10 version 1511 lacks it.
  using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  const auto isWow64Process2 = reinterpret_cast<IsWow64Process2Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
  USHORT process = 0, native = 0;
  const bool known = isWow64Process2 && isWow64Process2(GetCurrentProcess(), &process, &native);
  return verdicts::Machine(known, native);
}

// One fixed-size answer of the process token, or the error that came instead.
bool TokenAnswer(TOKEN_INFORMATION_CLASS kind, void* answer, DWORD size, std::string* error) {
  HANDLE token = nullptr;
  DWORD got = 0;
  const bool ok = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                  GetTokenInformation(token, kind, answer, size, &got);
  const DWORD code = GetLastError();
  if (token) CloseHandle(token);
  if (!ok) *error = text::ErrorText(code);
  return ok;
}

Finding CheckAppContainer() {
  DWORD inContainer = 0;
  std::string error;
  const bool known = TokenAnswer(TokenIsAppContainer, &inContainer, sizeof inContainer, &error);
  return verdicts::AppContainer(known, inContainer != 0, error);
}

Finding CheckIntegrity() {
  alignas(8) BYTE label[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  std::string error;
  bool known = TokenAnswer(TokenIntegrityLevel, label, sizeof label, &error);
  DWORD level = 0;
  if (known) {
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label)->Label.Sid;
    const UCHAR parts = *GetSidSubAuthorityCount(sid);
    known = parts > 0;
    if (known) level = *GetSidSubAuthority(sid, parts - 1u);
    else error = "the label has no level";
  }
  return verdicts::Integrity(known, level, error);
}

}  // namespace

void ExamineHost(std::vector<Finding>* findings) {
  findings->push_back(CheckMachine());
  findings->push_back(CheckAppContainer());
  findings->push_back(CheckIntegrity());
}

}  // namespace h8cmd
