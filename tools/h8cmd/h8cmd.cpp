// h8cmd: pokes the H8 controller by hand through ZELH8w.dll, loaded at run time. The
// verbs are listed in verbs.h; each has a routine of its own.
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "output.h"
#include "utf8.h"

namespace h8cmd {

#define H8CMD_VERB(name, operands, takes, function, summary) int function(const Options& options);
#include "verbs.h"
#undef H8CMD_VERB

namespace {

struct Routine {
  const char* name;
  int (*run)(const Options&);
};

constexpr Routine kRoutines[] = {
#define H8CMD_VERB(name, operands, takes, function, summary) {name, function},
#include "verbs.h"
#undef H8CMD_VERB
};

}  // namespace

}  // namespace h8cmd

// The command line as UTF-16 (wmain), so that a path in any language arrives whole.
int wmain(int argc, wchar_t** argv) {
  // No DLL from the working folder: ZELH8w.dll's imports come from its own folder, the
  // system folders or PATH, wherever h8cmd was started from.
  SetDllDirectoryW(L"");
  h8cmd::Options options;
  std::string error;
  if (!h8cmd::Parse(text::Arguments(argc, argv), &options, &error)) {
    text::Write(stderr, h8cmd::UsageError(error));
    return h8cmd::kExitUsage;
  }
  if (options.help) {
    text::Write(stdout, h8cmd::Usage());
    return h8cmd::kExitOk;
  }
  if (options.version) {
    text::Write(stdout, h8cmd::VersionText());
    return h8cmd::kExitOk;
  }
  for (const h8cmd::Routine& routine : h8cmd::kRoutines)
    if (options.verb == routine.name) return routine.run(options);
  return h8cmd::kExitUsage;  // Parse accepts only the verbs of the same list
}
