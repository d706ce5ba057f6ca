// The diagnostic flavour's hook: one line for each fault the library meets, above all
// for each reason an export answers 0, with the values it saw. The lines go through
// DebugTrace under a source of their own, so that tools can tell them from the trace
// points, which stay as they are.
//
// Diagnose is called where the fault is seen, in every build. Outside the diagnostic
// build it is empty and inline, so the call, its format and its arguments compile away;
// an argument must therefore be a value at hand, not a platform call, which would still
// be made (command_lock.cpp reads the last error for its lines only in that build).
// DiagnoseLine is defined in the diagnostic build alone (os/diagnose.cpp), so a call that
// reached another build would fail its link, and a check of the built files shows that
// the default and trace DLLs hold none of these texts.
#pragma once

#include <cstdarg>

#include "os/trace.h"

#ifdef ZELH8W_DIAGNOSTIC
constexpr bool kDiagnostic = true;
#else
constexpr bool kDiagnostic = false;
#endif

// The source of every diagnostic line; the text begins with the routine that saw the
// fault: "ZELH8w-diagnostic: H8ReadFrame: length byte 200 is outside 2 to 128".
constexpr char kDiagnosticSource[] = "ZELH8w-diagnostic";

// printf formatting into a small buffer of its own (a longer text is cut), then
// DebugTrace(kDiagnosticSource, text).
void DiagnoseLine(const char* format, std::va_list arguments);

// One diagnostic line in the diagnostic build; nothing in the others.
__attribute__((format(printf, 1, 2))) inline void Diagnose(const char* format, ...) {
  if constexpr (kDiagnostic) {
    std::va_list arguments;
    va_start(arguments, format);
    DiagnoseLine(format, arguments);
    va_end(arguments);
  }
}
