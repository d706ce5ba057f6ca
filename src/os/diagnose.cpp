// Built into the diagnostic flavour only; see diagnostic.h.
#include <cstdarg>
#include <cstdio>

#include "os/diagnostic.h"

static_assert(kDiagnostic, "diagnose.cpp belongs to the diagnostic build alone");
#if defined(_WIN32) && !defined(ZELH8W_TRACE)
#error "the diagnostic flavour sends its lines through the trace hook: define ZELH8W_TRACE"
#endif

namespace {

// The longest line, the wake handshake's, has about 105 characters.
constexpr std::size_t kTextSize = 128;

}  // namespace

void DiagnoseLine(const char* format, std::va_list arguments) {
  char text[kTextSize];
  std::vsnprintf(text, sizeof text, format, arguments);
  DebugTrace(kDiagnosticSource, text);
}
