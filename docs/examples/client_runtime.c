/* Calling ZELH8w.dll from C, loading it at run time: the ZELH8w.dll beside the program.
 * In the release's folder, with the machine's i2cW.dll put beside ZELH8w.dll (for x64: in
 * x64\ZELH8w32), build it with mingw-w64 or Microsoft's tools, then run it:
 *   build: i686-w64-mingw32-gcc -I include docs/examples/client_runtime.c -o client_runtime.exe
 *   msvc:  cl /I include docs\examples\client_runtime.c
 *   run:   client_runtime.exe
 *   build x64: x86_64-w64-mingw32-gcc -I include docs/examples/client_runtime.c -o x64/client_runtime.exe
 *   msvc x64:  cl /I include /Fex64\client_runtime.exe docs\examples\client_runtime.c
 *   run x64:   x64\client_runtime.exe */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "ZELH8w.h"

/* Every export is cdecl: the pointer types must say so. */
typedef int32_t(__cdecl* H8LoadedFn)(void);
typedef int32_t(__cdecl* H8SendFn)(int32_t address, int32_t command, const uint8_t* data,
                                   int32_t count);
typedef int32_t(__cdecl* H8ReadFn)(int32_t address, int32_t command, uint8_t* buffer,
                                   int32_t* count);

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
  HMODULE dll = LoadLibraryA("ZELH8w.dll");
  if (dll == NULL) {
    fprintf(stderr, "cannot load ZELH8w.dll: error %lu\n", GetLastError());
    return 1;
  }
  H8LoadedFn loaded = (H8LoadedFn)(void (*)(void))GetProcAddress(dll, "H8DLL_loaded");
  H8SendFn send = (H8SendFn)(void (*)(void))GetProcAddress(dll, "H8SendCommandWData");
  H8ReadFn read = (H8ReadFn)(void (*)(void))GetProcAddress(dll, "H8SendCommandThenRead");
  if (loaded == NULL || send == NULL || read == NULL) {
    fprintf(stderr, "ZELH8w.dll lacks its exports\n");
    return 1;
  }
  if (!loaded()) {
    SayFailed("H8DLL_loaded answered 0: not ready for commands");
    return 3;
  }

  const uint8_t data[] = {0x01, 0x02};
  if (!send(0x60, 0x20, data, (int32_t)sizeof data)) {
    SayFailed("command 0x20 did not go out");
    return 4;
  }

  uint8_t payload[H8_MAX_PAYLOAD]; /* room for the largest reply: 126 bytes */
  int32_t count = 0;
  if (!read(0x60, 0x10, payload, &count)) {
    SayFailed("command 0x10 got no valid reply");
    return 4;
  }
  printf("reply to 0x10:");
  for (int32_t i = 0; i < count; ++i) printf(" %02x", payload[i]);
  printf(" (%d byte%s)\n", (int)count, count == 1 ? "" : "s");

  FreeLibrary(dll);
  return 0;
}
