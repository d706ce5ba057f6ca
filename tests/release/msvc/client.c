/* A client built as Microsoft's tools build one: the MSVC ABI, linked against ZELH8w.lib
 * by lld-link. It brings no C run-time (there is none for this target here): printf
 * comes from the system's msvcrt.dll, the entry point is its own. Sends a command with
 * data, then reads a reply, and prints both results. */
#include "ZELH8w.h"

__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static int run(void) {
  static const uint8_t data[] = {0x01, 0x02};
  uint8_t payload[H8_MAX_PAYLOAD];
  int32_t count = 0;
  int32_t i;
  if (!H8DLL_loaded()) {
    printf("not loaded\n");
    return 3;
  }
  if (!H8SendCommandWData(0x60, 0x20, data, 2)) {
    printf("command 0x20 did not go out\n");
    return 4;
  }
  printf("sent 0x20 with 2 bytes\n");
  if (!H8SendCommandThenRead(0x60, 0x10, payload, &count)) {
    printf("command 0x10 got no valid reply\n");
    return 4;
  }
  printf("reply to 0x10:");
  for (i = 0; i < count; ++i) printf(" %02x", payload[i]);
  printf(" (%d byte%s)\n", (int)count, count == 1 ? "" : "s");
  return H8SendCommandWDataThenRead() == 1 ? 0 : 5;
}

void __cdecl mainCRTStartup(void) { ExitProcess((unsigned int)run()); }
