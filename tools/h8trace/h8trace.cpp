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
#include "output.h"
#include "utf8.h"

// The command line as UTF-16 (wmain), so that the traced command's path and arguments
// arrive whole, in any language.
int wmain(int argc, wchar_t** argv) {
  using namespace h8trace;
  Options options;
  std::string error;
  if (!Parse(text::Arguments(argc, argv), &options, &error)) {
    text::Write(stderr, "h8trace: " + error + "\nh8trace: run 'h8trace --help' for the usage\n");
    return kExitUsage;
  }
  switch (options.mode) {
    case Mode::kHelp:
      text::Write(stdout, Usage());
      return kExitOk;
    case Mode::kVersion:
      text::WriteLine(stdout, std::string("h8trace ") + ZELH8W_VERSION);
      return kExitOk;
    case Mode::kListen:
      return Listen(options.lines, options.seconds);
    case Mode::kRun:
      break;
  }
  return RunTraced(options.command);
}
