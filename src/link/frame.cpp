#include "link/frame.h"

namespace {

std::uint32_t DeviceAddress(std::int32_t address) {
  return static_cast<std::uint32_t>(address) & 0xFF;
}

}  // namespace

std::int32_t H8WriteFrame(std::int32_t address, std::uint8_t length, std::uint8_t command,
                          std::uint8_t sum, const std::uint8_t* data) {
  const std::uint32_t device = DeviceAddress(address);
  // The controller takes each piece of the frame as its own transfer.
  if (I2C_Send(device, &length, 1) != 0) return 0;
  if (I2C_Send(device, &command, 1) != 0) return 0;
  if (length > H8_MIN_FRAME && I2C_Send(device, data, length - H8_MIN_FRAME) != 0) return 0;
  if (I2C_Send(device, &sum, 1) != 0) return 0;
  return 1;
}

std::int32_t H8ReadFrame(std::int32_t address, std::uint8_t* length, std::uint8_t* buffer) {
  const std::uint32_t device = DeviceAddress(address);
  if (I2C_Receive(device, length, 1) != 0) return 0;
  const std::uint8_t size = *length;
  if (size < H8_MIN_FRAME || size > H8_MAX_REPLY) return 0;
  if (I2C_Receive(device, buffer, size) != 0) return 0;
  if (size == H8_MIN_FRAME) return 1;  // a bare acknowledgement carries no checked sum
  std::uint32_t total = 0;
  for (std::uint8_t i = 0; i < size; ++i) total += buffer[i];
  return (total & 0xFF) == 0 ? 1 : 0;
}
