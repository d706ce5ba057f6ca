// Every service that the library takes from the platform: the Windows services
// (os/win32.h), the I2C access library (os/i2c.h) and the trace hook (os/trace.h), each
// declared once with what the library relies on from it. The library's sources include
// the part they use; the stand-ins, which define all of it, include this header.
//
// Common to every service: the library calls it from the client's thread, holds no lock of
// its own around it except the command lock where said, and expects it to return (no
// service may call back into the library or unwind through it).
#pragma once

#include <cstdio>   // sprintf: trace texts of the register device
#include <cstring>  // memcpy: payload delivery

#include "os/i2c.h"
#include "os/trace.h"
#include "os/win32.h"
