// The system's wsprintfA, for the host fakes: printf formatting, at most 1024 characters
// with the terminating zero, as the system documents it.
#include <cstdarg>
#include <cstdio>

#include "os/os.h"

extern "C" int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, 1024, format, arguments);
  va_end(arguments);
  return written;
}
