#include "os/trace.h"

#include <cstddef>

#include "os/win32.h"

#ifdef ZELH8W_TRACE

namespace {

// Long enough for any trace text with its source; a longer system message is cut.
constexpr std::size_t kLineSize = 512;

std::size_t Append(char* line, std::size_t at, const char* text) {
  while (*text != '\0' && at < kLineSize - 1) line[at++] = *text++;
  return at;
}

}  // namespace

// The trace build hands each trace point to the system debugger channel as
// "SOURCE: TEXT", where debug-output viewers and h8trace show it.
void DebugTrace(const char* source, const char* text) {
  char line[kLineSize];
  std::size_t at = Append(line, 0, source);
  at = Append(line, at, ": ");
  at = Append(line, at, text);
  line[at] = '\0';
  OutputDebugStringA(line);
}

#else

// The hook returns at once. Trace points stay in the code so that a build with a working
// hook reports the same events.
void DebugTrace(const char*, const char*) {}

#endif
