// Where the tools' text goes. A console shows what it is given in its own code page, so
// text for it goes as UTF-16 through WriteConsoleW and shows as typed in any script;
// anywhere else (a file, a pipe, the null device) it goes as UTF-8 bytes, which is what
// programs reading the tools' output get. Pure, so that the choice can be tested anywhere.
#pragma once

#include <cstdint>

namespace text {

enum class Sink {
  kNone,     // no stream at all (a program started without standard handles)
  kConsole,  // WriteConsoleW
  kBytes,    // the UTF-8 bytes, through the C run-time's stream
};

// The file types of GetFileType.
constexpr std::uint32_t kFileTypeUnknown = 0;
constexpr std::uint32_t kFileTypeDisk = 1;
constexpr std::uint32_t kFileTypeChar = 2;  // a console, but also the null device, a serial port
constexpr std::uint32_t kFileTypePipe = 3;

// `handle`: the stream has a handle (neither null nor invalid); `consoleMode`: GetConsoleMode
// succeeds on it, which only a console's handle does.
constexpr Sink ChooseSink(bool handle, std::uint32_t fileType, bool consoleMode) {
  if (!handle) return Sink::kNone;
  return fileType == kFileTypeChar && consoleMode ? Sink::kConsole : Sink::kBytes;
}

}  // namespace text
