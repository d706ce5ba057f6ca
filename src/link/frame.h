// Controller frames over the I2C access library.
//
// A frame is a length byte L, then L bytes: a first byte (the command in a request),
// L - 2 middle bytes and a sum byte. The L bytes after the length byte add up to 0
// modulo 256.
#pragma once

#include <cstdint>

// A reply carries at most this many bytes after its length byte: the size of every reply
// buffer handed to H8ReadFrame.
constexpr std::uint8_t H8_MAX_REPLY = 128;
// First byte and sum byte: the shortest frame.
constexpr std::uint8_t H8_MIN_FRAME = 2;
// A request's length byte holds the data count plus two.
constexpr std::int32_t H8_MAX_REQUEST_DATA = 0xFF - H8_MIN_FRAME;

// Writes the request frame as four sends to the low 8 bits of `address`: the length
// byte, the command byte, the L - 2 data bytes in one send (only when L is 3 or more),
// and the sum byte, which is sent as given. Stops at the first failed send. Returns 1
// when every send succeeded, else 0. `data` is read only when `length` is 3 or more.
std::int32_t H8WriteFrame(std::int32_t address, std::uint8_t length, std::uint8_t command,
                          std::uint8_t sum, const std::uint8_t* data);

// Reads one reply in two receives: the length byte into `*length`, then the L bytes after
// it into `buffer`, which must hold H8_MAX_REPLY bytes. Returns 1 when both receives
// succeeded, L is from 2 to 128 and, for L of 3 or more, the sum holds. A length byte
// outside 2 to 128 fails before the second receive, so `buffer` is never overrun.
std::int32_t H8ReadFrame(std::int32_t address, std::uint8_t* length, std::uint8_t* buffer);
