#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace h8trace {
namespace {

bool IsHelp(const std::string& arg) {
  return arg == "/?" || arg == "-?" || arg == "-h" || arg == "--help";
}

// 1 to 1000000, decimal only.
bool ParseCount(const std::string& text, std::uint32_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || n < 1 || n > 1000000) return false;
  *value = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace

bool Parse(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  bool listen = false, help = false, version = false, limits = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || (arg[0] != '-' && arg != "/?")) break;  // COMMAND starts here
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    if (name == "--lines" || name == "--seconds") {
      std::string value;
      if (hasValue) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        *error = name + " needs a number";
        return false;
      }
      if (!ParseCount(value, name == "--lines" ? &options->lines : &options->seconds)) {
        *error = name + " takes a whole number from 1 to 1000000, not '" + value + "'";
        return false;
      }
      limits = true;
      continue;
    }
    if (hasValue && (IsHelp(name) || name == "--version" || name == "--listen")) {
      *error = name + " takes no value: '" + arg + "'";
      return false;
    }
    if (IsHelp(arg)) help = true;
    else if (arg == "--version") version = true;
    else if (arg == "--listen") listen = true;
    else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  options->command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  if (help) {
    options->mode = Mode::kHelp;
    return true;
  }
  if (version) {
    options->mode = Mode::kVersion;
    return true;
  }
  if (listen) {
    if (!options->command.empty()) {
      *error = "--listen takes no COMMAND, but got '" + options->command[0] + "'";
      return false;
    }
    options->mode = Mode::kListen;
    return true;
  }
  if (limits) {
    *error = "--lines and --seconds go with --listen";
    return false;
  }
  if (options->command.empty()) {
    *error = "give a COMMAND to run, or --listen";
    return false;
  }
  options->mode = Mode::kRun;
  return true;
}

std::string Usage() {
  return "usage: h8trace [--] COMMAND [ARGS...]\n"
         "       h8trace --listen [--lines N] [--seconds N]\n"
         "\n"
         "Prints what programs send to the debugger channel (OutputDebugStringA), such as\n"
         "the trace points of trace\\ZELH8w.dll.\n"
         "\n"
         "  COMMAND [ARGS...]  run COMMAND as a debuggee and print its debug strings;\n"
         "                     h8trace exits with COMMAND's exit code\n"
         "  --listen           read the system-wide debug channel (DBWIN_BUFFER) instead:\n"
         "                     every program's lines, each with the time and process id;\n"
         "                     also Global\\DBWIN_BUFFER (services) when it can be opened\n"
         "  --lines N          with --listen: stop after N lines\n"
         "  --seconds N        with --listen: stop after N seconds\n"
         "  --                 ends the options: what follows is COMMAND\n"
         "  -h, --help, -?, /? this text\n"
         "  --version          the version\n"
         "\n"
         "Options may also be written --name=value. Exit codes: 1 COMMAND could not start or\n"
         "no channel could be opened, 2 bad command line.\n"
         "\n"
         "example: h8trace h8cmd.exe --dll trace\\ZELH8w.dll read 0x60 0x10\n";
}

}  // namespace h8trace
