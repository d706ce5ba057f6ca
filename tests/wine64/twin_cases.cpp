// End to end through the 64-bit twin of ZELH8w.dll, in cases that only it has.
#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

void TwinSmoke() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());
  Caller caller;
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  Unload(library);
}

}  // namespace e2e
