// Reads the system's debug-output channel, the one OutputDebugStringA writes to when no
// debugger is attached: every process's lines, without attaching to any of them.
#pragma once

#include <cstdint>

namespace h8trace {

// Prints each line with the local time and the writer's process id until `lines` lines
// were printed or `seconds` passed (0: no limit). Returns kExitCannotStart when not even
// this session's channel could be opened.
int Listen(std::uint32_t lines, std::uint32_t seconds);

}  // namespace h8trace
