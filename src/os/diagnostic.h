// The diagnostic flavour's hook: one line for each fault the library meets, above all
// for each reason an export answers 0, with the values it saw. The lines go through
// DebugTrace under a source of their own, so that tools can tell them from the trace
// points, which stay as they are.
//
// Every use sits in `if constexpr (kDiagnostic)`. Diagnose is defined only in the
// diagnostic build (src/os/diagnose.cpp), so the other builds carry none of it: a use
// outside such a block would fail their link.
#pragma once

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
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));
