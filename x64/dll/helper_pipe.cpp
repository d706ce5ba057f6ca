#include "helper_pipe.h"

#include <bcrypt.h>

#include <cstdint>
#include <cwchar>

namespace twin {

namespace {

constexpr DWORD kPipeBuffer = 4096;

wchar_t pipeName[96];

// Room for the current user's SID and an access list that grants that user alone.
alignas(8) std::uint8_t tokenUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
alignas(8) std::uint8_t accessList[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
SECURITY_DESCRIPTOR descriptor;
SECURITY_ATTRIBUTES currentUserOnly{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
bool securityReady = false;

}  // namespace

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

const wchar_t* PipeName() { return pipeName; }

HANDLE NewInstance(DWORD flags) {
  HANDLE pipe = CreateNamedPipeW(
      pipeName, PIPE_ACCESS_DUPLEX | flags,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &currentUserOnly);
  return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

}  // namespace twin
