/* Calling ZELH8w.dll from C, linked at load time through its import library.
 * In the release's folder, with the machine's i2cW.dll put beside ZELH8w.dll (for x64: in
 * x64\ZELH8w32), build it with mingw-w64 or Microsoft's tools, then run it:
 *   build: i686-w64-mingw32-gcc -I include docs/examples/client_linked.c lib/libZELH8w.dll.a -o client_linked.exe
 *   msvc:  cl /I include docs\examples\client_linked.c lib\ZELH8w.lib
 *   run:   client_linked.exe
 *   build x64: x86_64-w64-mingw32-gcc -I include docs/examples/client_linked.c x64/lib/libZELH8w.dll.a -o x64/client_linked.exe
 *   msvc x64:  cl /I include /Fex64\client_linked.exe docs\examples\client_linked.c x64\lib\ZELH8w.lib
 *   run x64:   x64\client_linked.exe
 * With CMake: cmake/CMakeLists.txt beside this file. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "ZELH8w.h"

/* What the last error says after a call that answered 0: one of the 64-bit twin's codes, by
 * name, or else the 32-bit DLL's own 0, which sets no code. Read it at once after the call. */
static void SayFailed(const char* what) {
  const DWORD error = GetLastError();
  const char* name = "not a code of the twin: the 32-bit DLL's own 0";
  switch (error) {
    case H8_ERROR_HELPER_NOT_STARTED: name = "H8_ERROR_HELPER_NOT_STARTED"; break;
    case H8_ERROR_LIBRARY_NOT_LOADED: name = "H8_ERROR_LIBRARY_NOT_LOADED"; break;
    case H8_ERROR_VERSION_MISMATCH: name = "H8_ERROR_VERSION_MISMATCH"; break;
    case H8_ERROR_HELPER_LOST: name = "H8_ERROR_HELPER_LOST"; break;
    case H8_ERROR_TOO_MANY_CALLS: name = "H8_ERROR_TOO_MANY_CALLS"; break;
    case H8_ERROR_HELPER_REFUSED: name = "H8_ERROR_HELPER_REFUSED"; break;
    case H8_ERROR_WRONG_PEER: name = "H8_ERROR_WRONG_PEER"; break;
    default: break;
  }
  fprintf(stderr, "%s (last error 0x%08lX: %s)\n", what, (unsigned long)error, name);
}

int main(void) {
  if (!H8DLL_loaded()) {
    SayFailed("H8DLL_loaded answered 0: not ready for commands");
    return 3;
  }
  const uint8_t data[] = {0x01, 0x02};
  if (!H8SendCommandWData(0x60, 0x20, data, (int32_t)sizeof data)) {
    SayFailed("command 0x20 did not go out");
    return 4;
  }
  printf("sent 0x20 with %d bytes\n", (int)sizeof data);

  uint8_t payload[H8_MAX_PAYLOAD]; /* room for the largest reply: 126 bytes */
  int32_t count = 0;
  if (!H8SendCommandThenRead(0x60, 0x10, payload, &count)) {
    SayFailed("command 0x10 got no valid reply");
    return 4;
  }
  printf("reply to 0x10:");
  for (int32_t i = 0; i < count; ++i) printf(" %02x", payload[i]);
  printf(" (%d byte%s)\n", (int)count, count == 1 ? "" : "s");
  return 0;
}
