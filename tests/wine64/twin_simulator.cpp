// The 64-bit client's side of the simulator's cases (tests/wine/simulator_cases.h): the
// twin over the stand-ins (this folder's ZELH8w32) and the twin over the simulator flavour
// (..\simulator\x64) must give the same answers. A twin loaded afresh for every case, so
// that its helper starts with the case's script.
#include <cstdio>

#include "harness.h"
#include "simulator_cases.h"

namespace e2e {

using namespace simctl;
using namespace proc;

void TwinSimulatorAgrees() {
  const std::string twins[2] = {ProgramFolder() + "ZELH8w.dll",
                                ProgramFolder() + "..\\simulator\\x64\\ZELH8w.dll"};
  const char* names[2] = {"the twin over the stand-ins", "the twin over the flavour"};
  for (const SimCase& c : kSimCases) {
    for (int sim = 0; sim < 2; ++sim) {
      CHECK(SetDriverReady());
      SetScript(c.script);
      SetEnvironmentVariableA("ZELH8SIM_CLIENT", kSimClient);
      const std::uint64_t start = NowMs();
      Library dll = zelh8w::Load(twins[sim].c_str());
      CHECK(dll.Complete());
      bool ok = false;
      Bytes payload;
      if (dll.Complete()) {
        if (c.call == SimCall::kStatus) {
          ok = dll.loaded() == 1;
        } else if (c.call == SimCall::kRead) {
          std::uint8_t buffer[H8_MAX_PAYLOAD];
          std::int32_t count = 0;
          ok = dll.read(c.address, c.command, buffer, &count) == 1;
          if (ok) payload.assign(buffer, buffer + count);
        } else {
          const std::uint8_t one = 1;
          ok = dll.send(c.address, c.command, &one, 1) == 1;
        }
      }
      zelh8w::Unload(&dll);
      const DWORD ms = static_cast<DWORD>(NowMs() - start);
      SetEnvironmentVariableA("ZELH8SIM_CLIENT", nullptr);
      std::printf("%-40s %s: %d %s in %lu ms\n", c.what, names[sim], ok, Hex(payload).c_str(), ms);
      CHECK_EQ(c.ok, ok);
      CHECK(std::string(c.payload) == Hex(payload));
      CHECK(ms >= c.leastMs && ms < c.leastMs + kPausesSlackMs);
    }
  }
  SetScript("");
}

}  // namespace e2e
