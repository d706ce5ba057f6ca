// Wake-up handshake: the controller shows that it is awake in one bit of a status port
// that is read through the register device, not over I2C.
#pragma once

#include <cstdint>

constexpr std::int32_t H8_STATUS_PORT = 0x434;
constexpr std::uint32_t H8_READY_BIT = 0x40;
constexpr std::uint8_t H8_WAKE_COMMAND = 0xA1;

// Reads the status; while the ready bit is clear, sends the wake frame 02 A1 5F to
// `address` and reads again, at most 20 times, pausing 2000 ms after each attempt that
// did not see the bit. Gives no result: the caller goes on either way.
void H8WakeController(std::int32_t address);
