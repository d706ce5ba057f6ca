// The I2C access library (i2cW.dll), imported by name: what the library calls of it and
// what it relies on from each call (os/os.h says what holds for every service).
#pragma once

#include <cstdint>

// Its contract names no calling convention; these declarations assume cdecl. An
// integrator whose copy of the library uses another convention changes I2C_CALL here, and
// nowhere else.
#ifdef _WIN32
#define I2C_CALL __cdecl
#else
#define I2C_CALL
#endif

extern "C" {
// Called only at attach, at most six times until it answers nonzero (the channel is then
// open for the rest of the process: the library calls no close). Takes no handle and
// gives none that the library passes on. It runs inside DllMain, under the loader lock
// (the load state is fixed at load), so the I2C library must neither load a DLL there
// nor wait for another thread: either can deadlock the client's process.
std::int32_t I2C_CALL I2C_Open(void);
// Writes `count` bytes (1 to 253) to the device `address` as one I2C write: 0 on success,
// nonzero on failure. The address travels in a full 32-bit argument with its upper bits
// clear, so a library that declares it as a byte and one that declares it as an int read
// the same address. Called only while the command lock is held; reads `bytes` during the
// call alone.
std::int32_t I2C_CALL I2C_Send(std::uint32_t address, const std::uint8_t* bytes,
                               std::int32_t count);
// Reads `count` bytes (1 to 128) from the device `address` into `buffer`: 0 on success,
// nonzero on failure, when the library trusts nothing in `buffer`. Writes at most `count`
// bytes. Address and lock as for I2C_Send.
std::int32_t I2C_CALL I2C_Receive(std::uint32_t address, std::uint8_t* buffer,
                                  std::int32_t count);
}
