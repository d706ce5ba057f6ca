// The calls whose last error a direct client of the 32-bit DLL (e2e_wow64.exe last-errors)
// and a client of the twin (twin-last-error) must see alike, each made after a sentinel was
// set: the twin's code for too many calls, as a thread may still hold it from an earlier
// call. Its script: reply.10=aabbcc;send_fail=9 (the second send's second transfer fails).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "zelh8w_loader.h"

namespace laststeps {

constexpr DWORD kSentinel = 0x2A380005;
constexpr char kScript[] = "reply.10=aabbcc;send_fail=9";

// One line a call: "RESULT 0xLASTERROR". With `held` (another process holds the lock), the
// one read that gives up after 10 s; otherwise the calls that answer at once.
inline std::string Run(const zelh8w::Library& dll, bool held) {
  std::string lines;
  auto note = [&](std::int32_t result) {
    const DWORD error = GetLastError();
    char line[48];
    std::snprintf(line, sizeof line, "%d 0x%lx\n", result, static_cast<unsigned long>(error));
    lines += line;
  };
  const std::uint8_t data[] = {1, 2};
  std::uint8_t buffer[160];
  std::int32_t count = 0;
  if (held) {
    SetLastError(kSentinel);
    note(dll.read(0x60, 0x10, buffer, &count));
    return lines;
  }
  SetLastError(kSentinel);
  note(dll.loaded());
  SetLastError(kSentinel);
  note(dll.send(0x60, 0x20, data, 2));
  SetLastError(kSentinel);
  note(dll.read(0x60, 0x10, buffer, &count));
  SetLastError(kSentinel);
  note(dll.send(0x60, 0x20, data, 254));  // refused before anything
  SetLastError(kSentinel);
  note(dll.read(0x60, 0x10, nullptr, &count));
  SetLastError(kSentinel);
  note(dll.send(0x60, 0x20, data, 2));  // its second transfer fails on the bus
  SetLastError(kSentinel);
  note(dll.combined());
  return lines;
}

}  // namespace laststeps
