#include "link/frame.h"

#include "os/diagnostic.h"
#include "os/i2c.h"

namespace {

std::uint32_t DeviceAddress(std::int32_t address) {
  return static_cast<std::uint32_t>(address) & 0xFF;
}

// I2C_Send's result for one piece of a frame, passed on. A failure's line says which
// piece; the command byte tells a wake frame (a1) from a request.
std::int32_t Sent(std::int32_t result, const char* piece, std::uint8_t command) {
  if (result != 0)
    Diagnose("H8WriteFrame: command %02x: I2C_Send of the %s answered %d", command, piece,
             static_cast<int>(result));
  return result;
}

// I2C_Receive's result for the length byte, passed on.
std::int32_t LengthReceived(std::int32_t result) {
  if (result != 0)
    Diagnose("H8ReadFrame: I2C_Receive of the length byte answered %d",
             static_cast<int>(result));
  return result;
}

// I2C_Receive's result for the `size` bytes after the length byte, passed on.
std::int32_t BodyReceived(std::int32_t result, std::uint8_t size) {
  if (result != 0)
    Diagnose("H8ReadFrame: I2C_Receive of the %u bytes after the length byte answered %d",
             static_cast<unsigned>(size), static_cast<int>(result));
  return result;
}

}  // namespace

std::int32_t H8WriteFrame(std::int32_t address, std::uint8_t length, std::uint8_t command,
                          std::uint8_t sum, const std::uint8_t* data) {
  const std::uint32_t device = DeviceAddress(address);
  // The controller takes each piece of the frame as its own transfer.
  if (Sent(I2C_Send(device, &length, 1), "length byte", command) != 0) return 0;
  if (Sent(I2C_Send(device, &command, 1), "command byte", command) != 0) return 0;
  if (length > H8_MIN_FRAME &&
      Sent(I2C_Send(device, data, length - H8_MIN_FRAME), "data bytes", command) != 0)
    return 0;
  if (Sent(I2C_Send(device, &sum, 1), "sum byte", command) != 0) return 0;
  return 1;
}

std::int32_t H8ReadFrame(std::int32_t address, std::uint8_t* length, std::uint8_t* buffer) {
  const std::uint32_t device = DeviceAddress(address);
  if (LengthReceived(I2C_Receive(device, length, 1)) != 0) return 0;
  const std::uint8_t size = *length;
  if (size < H8_MIN_FRAME || size > H8_MAX_REPLY) {
    Diagnose("H8ReadFrame: length byte %u is outside %u to %u", static_cast<unsigned>(size),
             static_cast<unsigned>(H8_MIN_FRAME), static_cast<unsigned>(H8_MAX_REPLY));
    return 0;
  }
  if (BodyReceived(I2C_Receive(device, buffer, size), size) != 0) return 0;
  if (size == H8_MIN_FRAME) return 1;  // a bare acknowledgement carries no checked sum
  std::uint32_t total = 0;
  for (std::uint8_t i = 0; i < size; ++i) total += buffer[i];
  if ((total & 0xFF) == 0) return 1;
  Diagnose("H8ReadFrame: the %u bytes after the length byte add up to %02x, not 00",
           static_cast<unsigned>(size), static_cast<unsigned>(total & 0xFF));
  return 0;
}
