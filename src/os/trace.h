// The trace hook: the library's one diagnostic hook, called from the client's thread with
// no lock of the library's own held except, at some points, the command lock.
#pragma once

// `source` names the routine, `text` says what happened (both only valid during the
// call). It returns at once and changes nothing that the library reads; the default build
// records nothing. It may change the last error: the library reads an error number before
// it traces it. The diagnostic build's own lines (os/diagnostic.h) come through it as
// well.
void DebugTrace(const char* source, const char* text);
