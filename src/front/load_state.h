// What process attach found: written only while the loader runs DllMain, read afterwards
// without a lock.
#pragma once

#include "os/win32.h"

// 1 when the I2C channel and the register device both opened at attach.
extern std::int32_t bH8Loaded;
// The last value that I2C_Open returned; nonzero means the channel is open.
extern std::int32_t hI2C;

// The library's entry routine, called through the run-time's start-up.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
