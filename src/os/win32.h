// The Windows services that the library calls, each with what the library relies on
// from it (os/os.h says what holds for every service).
//
// On Windows the system's own declarations come from <windows.h>. Elsewhere (the host
// build) this header declares the small subset that the library uses, so that the same
// sources link against a stand-in. Host types keep the sizes that the 32-bit Windows ABI
// gives them (DWORD is 32 bits even where long is 64). The contracts below hold for both.
//
// Of the C run-time the library takes only the formatting of trace texts (sprintf, and
// vsnprintf in the diagnostic build) and memcpy for the payload: both write into buffers
// of the library's own with sizes that fit, and allocate nothing.
#pragma once

#include <cstdint>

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
// --- The command lock (front/command_lock.cpp) ---
// A handle of the named mutex `name`, created when no process has it, or null on failure
// (GetLastError then says why). The library passes initialOwner FALSE, attributes with a
// present, null DACL and no inheritance, and closes the handle itself before the
// transaction returns, on every path.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
// On the handle CreateMutexA has just given: WAIT_OBJECT_0 or WAIT_ABANDONED (the caller
// owns the mutex), WAIT_TIMEOUT (only with a finite time), WAIT_FAILED. Any other value is
// taken as WAIT_FAILED. Blocks the caller for at most `milliseconds` (INFINITE: no limit).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Called only by the owner, once per owning wait. Its result is not looked at.
BOOL ReleaseMutex(HANDLE mutex);
// Closes the lock's handle after each transaction and the device's at detach. Its result
// is not looked at.
BOOL CloseHandle(HANDLE handle);
// Milliseconds since the system started, wrapping to 0 after 49.7 days. Read before the
// first wait of a transaction with a time limit and before its second, so that the limit
// covers both; the wrap is absorbed by an unsigned difference. Sets no last error.
DWORD GetTickCount(void);
// Fill the caller's descriptor in place and allocate nothing; their results are not
// looked at (they cannot fail on a descriptor of the right size and revision 1).
BOOL InitializeSecurityDescriptor(void* descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(void* descriptor, BOOL present, ACL* dacl, BOOL defaulted);

// --- The register device (device/lm78.cpp) ---
// Opened once at attach ("\\.\LM78", read and write, shared, OPEN_EXISTING, no
// attributes, flags or template): the handle, or INVALID_HANDLE_VALUE with GetLastError
// set. The library keeps the handle until detach and closes it then with CloseHandle.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// One synchronous request (no OVERLAPPED) with 1 input and 1 output byte, made only in the
// wake-up handshake, with the command lock held. Nonzero when the
// driver completed it; it may complete without writing the output, which the library
// then reads as the 0 it put there. FALSE with GetLastError set when it failed. The
// library does not look at *bytesReturned.
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize,
                     LPVOID output, DWORD outputSize, DWORD* bytesReturned,
                     OVERLAPPED* overlapped);
// Read right after a failed CreateFileA or DeviceIoControl, before any other call (the
// diagnostic build reads it also right after a failed CreateMutexA or wait). The library
// never sets it, and what it holds when an export returns is whatever the last platform
// call left there.
DWORD GetLastError(void);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a char** that receives text
// allocated by the system; the library gives it back with LocalFree once traced, and
// frees nothing else. Returns the text's length, or 0 when there is none (then nothing
// was allocated and `buffer` is not read).
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments);
// Only ever given FormatMessageA's text. Its result is not looked at.
HLOCAL LocalFree(HLOCAL memory);

// --- Pauses and formatting ---
// 0 at attach between two I2C_Open attempts (a yield, no timed wait), 2000 in the wake-up
// handshake while the command lock is held.
void Sleep(DWORD milliseconds);
// printf formatting into the caller's buffer, at most 1024 characters with the terminating
// zero; allocates nothing. The library formats only into its own 64-byte buffers, with
// texts that fit.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);

// --- The debugger channel (os/debug_trace.cpp, trace and diagnostic builds only) ---
// Hands one zero-terminated line to an attached debugger or the system's debug-output
// listeners, or drops it when there is none; returns at once either way. The line is
// read during the call alone. It may change the last error. Never called by the default
// build, nor by the host build, whose trace hook is a stand-in: neither stand-in defines
// it.
void OutputDebugStringA(LPCSTR text);
}


#endif  // _WIN32
