/* Includes the public header and calls every export, as a client in C or C++ would.
 * Compiled, not run, under every language standard and compiler that check_header.sh
 * lists, with warnings as errors. */
#include "ZELH8w.h"

int main(void) {
  uint8_t data[2] = {1, 2};
  uint8_t payload[H8_MAX_PAYLOAD];
  int32_t count = 0;
  int32_t ok = H8DLL_loaded();
  ok &= H8SendCommandWData(0x60, 0x20, data, 2);
  ok &= H8SendCommandThenRead(0x60, 0x10, payload, &count);
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
  /* A declaration that took no arguments would reject this. */
  ok &= H8SendCommandWDataThenRead(0x60, 0x30, data, 2, payload, &count);
#else
  ok &= H8SendCommandWDataThenRead();
#endif
  return ok ? 0 : 1;
}
