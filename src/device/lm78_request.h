// What a client of the register device sends it: the path it opens and the control code
// of its one request. Constants only, so that the tools and the bench can share them
// without the platform seam; lm78.h checks the code against the platform's layout.
#pragma once

#include <cstdint>

constexpr char LM78_DEVICE_PATH[] = "\\\\.\\LM78";

// Device type 0x1273, function 0x914, buffered, read access. The input byte is the low 8
// bits of the port; the output byte is the port's value.
constexpr std::uint32_t IOCTL_SIO_READ_BYTE = 0x12736450;
