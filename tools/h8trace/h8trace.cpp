// h8trace: prints what programs send to the debugger channel (OutputDebugStringA), so the
// trace build's trace points can be read without other software.
//   h8trace COMMAND [ARGS...]   runs COMMAND as a debuggee; exits with its exit code
//   h8trace --listen            reads every process's debug output instead
#include <cstdio>
#include <string>
#include <vector>

#include "debuggee.h"
#include "listen.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace h8trace;
  Options options;
  std::string error;
  if (!Parse(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "h8trace: %s\nh8trace: run 'h8trace --help' for the usage\n",
                 error.c_str());
    return kExitUsage;
  }
  switch (options.mode) {
    case Mode::kHelp:
      std::fputs(Usage().c_str(), stdout);
      return kExitOk;
    case Mode::kVersion:
      std::printf("h8trace %s\n", ZELH8W_VERSION);
      return kExitOk;
    case Mode::kListen:
      return Listen(options.lines, options.seconds);
    case Mode::kRun:
      break;
  }
  return RunTraced(options.command);
}
