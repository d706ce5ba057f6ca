#include "os/os.h"

// The hook returns at once. Trace points stay in the code so that a build with a working
// hook reports the same events.
void DebugTrace(const char*, const char*) {}
