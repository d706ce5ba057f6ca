// The whole of a name that a Windows call writes into the caller's buffer the way
// GetModuleFileNameW does: it answers the length it wrote, or the buffer's size when the
// name was cut short. A name that fills the buffer exactly is cut too: its terminating
// zero takes the last place. Header only, so that the host tests check it without Windows.
#pragma once

#include <cstdint>
#include <string>

namespace text {

// Calls `get(buffer, size)` with a larger buffer until the name fits; "" when it fails (0).
template <typename Get>
std::wstring WholeName(Get get, std::size_t room = 260) {
  std::wstring name(room, L'\0');
  for (;;) {
    const std::uint32_t n = get(&name[0], static_cast<std::uint32_t>(name.size()));
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace text
