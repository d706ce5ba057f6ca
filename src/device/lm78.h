// The register-access device "\\.\LM78": a kernel driver that reads one port byte per
// device I/O control request.
#pragma once

#include "device/lm78_request.h"
#include "os/win32.h"

static_assert(IOCTL_SIO_READ_BYTE == CTL_CODE(0x1273, 0x914, METHOD_BUFFERED, FILE_READ_ACCESS),
              "the driver's read-byte control code");

// Opened at process attach by the library front; INVALID_HANDLE_VALUE when the device did
// not open. Every read goes through it.
extern HANDLE hLM78Device;

// The open device handle, or INVALID_HANDLE_VALUE. Traces either outcome.
HANDLE LM78OpenDevice();

// The platform's close result: nonzero when the handle was closed.
BOOL LM78CloseDevice(HANDLE handle);

// One read request with the low 8 bits of `address` as input. Stores the byte read, or 0
// when the request failed, in `*value`. Returns 1 when the driver completed the request,
// 0 when it failed. Traces the outcome.
std::int32_t SIOLM78ReadByte(DWORD controlCode, std::int32_t address, std::uint32_t* value);

// Port read for the wake-up handshake: a failed read shows only as the value 0.
// Returns 1 always.
std::int32_t SIOReadByte(std::int32_t port, std::uint32_t* value, DWORD controlCode);
