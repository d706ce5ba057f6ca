// End-to-end cases for the built ZELH8w.dll under Wine, against the simulated controller
// (the stand-in i2cW.dll) and the stand-in register driver. Each case is one CTest entry:
//   e2e.exe CASE             exit code 0 when every check held
// The cases are listed in e2e_cases.h. Some cases start copies of this program in a
// helper role (hold-lock, read-once, keep-handle, worker, hold-bus, print-args,
// debug-text, debug-lines; pipe-stranger in the 64-bit client); driver-start and driver-stop bring the stand-in driver up and
// down for the whole run.
#include <cstdlib>
#include <iterator>

#include "harness.h"

using namespace e2e;

namespace {

constexpr Case kCases[] = {
#define E2E_CASE(name, group, function) {name, function},
#include "e2e_cases.h"
#ifdef ZELH8W_TWIN_CASES
#include "twin_cases.h"
#endif
#undef E2E_CASE
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string name = argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (name == "hold-lock") {
    const bool global = argc > 3 && std::string(argv[3]) == "global";
    return HoldLock(static_cast<DWORD>(std::atoi(arg.c_str())), global ? kGlobalLockName : kLockName);
  }
  if (name == "read-once") return ReadOnce();
  if (name == "keep-handle") return KeepHandle();
  if (name == "hold-bus") return HoldBus();
  if (name == "print-args") return PrintArgs(argc - 2, argv + 2);
  if (name == "debug-text") return DebugText();
  if (name == "debug-lines") return DebugLines();
  if (name == "worker") return Worker(std::atoi(arg.c_str()), argc > 3 ? std::atoi(argv[3]) : 1);
#ifdef ZELH8W_TWIN_CASES
  if (name == "pipe-stranger") return PipeStranger(arg);
#endif
  if (name == "driver-start") return simctl::StartDriver(arg) ? 0 : 1;
  if (name == "driver-stop") return simctl::StopDriver() ? 0 : 1;
  return RunCase(kCases, std::size(kCases), name);
}
