// Every service that the library takes from the platform, declared once.
//
// On Windows the system's own declarations come from <windows.h>. Elsewhere (the host
// build) this header declares the small subset that the library uses, so that the same
// sources link against the recording fake under tests/fake. Host types keep the sizes
// that the 32-bit Windows ABI gives them (DWORD is 32 bits even where long is 64).
#pragma once

#include <cstdint>
#include <cstdio>   // sprintf: trace texts of the register device
#include <cstring>  // memcpy: payload delivery

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>  // CTL_CODE

static_assert(sizeof(void*) != 4 || sizeof(SECURITY_ATTRIBUTES) == 12,
              "SECURITY_ATTRIBUTES is 12 bytes on 32-bit Windows");

#else  // host build: declarations written from the Win32 documentation

#define WINAPI

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using HANDLE = void*;
using HINSTANCE = void*;
using HLOCAL = void*;
using LPVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD OPEN_EXISTING = 3;

constexpr DWORD FILE_READ_ACCESS = 0x0001;
constexpr DWORD METHOD_BUFFERED = 0;
#define CTL_CODE(type, function, method, access) \
  (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
#define MAKELANGID(primary, sub) ((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr WORD SE_DACL_PRESENT = 0x0004;
constexpr WORD SE_DACL_DEFAULTED = 0x0008;

struct ACL;
struct OVERLAPPED;

// Absolute form: revision, control bits, then the four parts it points to.
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  WORD Control;
  void* Owner;
  void* Group;
  ACL* Sacl;
  ACL* Dacl;
};

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};

extern "C" {
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE handle);
BOOL InitializeSecurityDescriptor(void* descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(void* descriptor, BOOL present, ACL* dacl, BOOL defaulted);

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize,
                     LPVOID output, DWORD outputSize, DWORD* bytesReturned,
                     OVERLAPPED* overlapped);
DWORD GetLastError(void);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a char** that receives text
// allocated by the system, to be given back with LocalFree. Returns 0 when there is none.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL memory);
void Sleep(DWORD milliseconds);
// Writes at most 1024 characters, the terminating zero included.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
}

#endif  // _WIN32

// The I2C access library (i2cW.dll). Its contract names no calling convention; these
// declarations assume cdecl. An integrator whose copy of the library uses another
// convention changes I2C_CALL here, and nowhere else.
//
// The device address travels in a full 32-bit argument with its upper bits clear, so a
// library that declares it as a byte and one that declares it as an int read the same
// address. Send and Receive return 0 on success and nonzero on failure.
#ifdef _WIN32
#define I2C_CALL __cdecl
#else
#define I2C_CALL
#endif

extern "C" {
std::int32_t I2C_CALL I2C_Open(void);
std::int32_t I2C_CALL I2C_Send(std::uint32_t address, const std::uint8_t* bytes,
                               std::int32_t count);
std::int32_t I2C_CALL I2C_Receive(std::uint32_t address, std::uint8_t* buffer,
                                  std::int32_t count);
}

// The library's one diagnostic hook: `source` names the routine, `text` says what
// happened. It returns at once; the default build records nothing.
void DebugTrace(const char* source, const char* text);
