// End-to-end cases for the built ZELH8w.dll under Wine, against the simulated controller
// (the stand-in i2cW.dll) and the stand-in register driver. Each case is one CTest entry:
//   e2e.exe CASE [ARGS]      exit code 0 when every check held
// Some cases start copies of this program in a helper role (hold-lock, read-once,
// keep-handle, worker).
#include <cstdlib>

#include "harness.h"

using namespace e2e;

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string name = argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (name == "hold-lock") return HoldLock(static_cast<DWORD>(std::atoi(arg.c_str())));
  if (name == "read-once") return ReadOnce();
  if (name == "keep-handle") return KeepHandle();
  if (name == "worker") return Worker(std::atoi(arg.c_str()), argc > 3 ? std::atoi(argv[3]) : 1);
  if (name == "driver-start") return StartDriver(arg) ? 0 : 1;
  if (name == "driver-stop") return StopDriver() ? 0 : 1;

  if (name == "load-states") LoadStates(arg);
  else if (name == "frames") Frames();
  else if (name == "bus-failures") BusFailures();
  else if (name == "wake-ready") Wake(0, 0, 0, 1999);
  else if (name == "wake-third") Wake(3, 3, 3900, 8000);
  else if (name == "wake-never") Wake(LM78SIM_NEVER, 20, 40000, 70000);
  else if (name == "lock-timeout") LockTimeout();
  else if (name == "lock-abandoned") LockAbandoned();
  else if (name == "lock-object") LockObject();
  else if (name == "many-processes") ManyProcesses();
  else if (name == "h8cmd") H8cmd();
  else if (name == "trace") Trace();
  else {
    std::printf("unknown case '%s'\n", name.c_str());
    return 2;
  }
  std::printf("%s: %s (%d failed checks)\n", name.c_str(), failures ? "FAIL" : "PASS", failures);
  return failures ? 1 : 0;
}
