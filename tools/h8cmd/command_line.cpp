#include "command_line.h"

#include <cstdio>

namespace h8cmd {

namespace {

constexpr std::uint32_t kMaxRepeat = 1000000;
constexpr std::uint32_t kMaxIntervalMs = 3600000;

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

bool Number(const std::string& text, const char* what, std::uint32_t max, std::uint32_t* value,
            std::string* error) {
  if (ParseNumber(text, max, value)) return true;
  std::uint32_t unbounded = 0;
  if (ParseNumber(text, 0xFFFFFFFFu, &unbounded)) {
    char limit[16];
    // Byte values read best in hex, counts and times in decimal.
    std::snprintf(limit, sizeof limit, max == 0xFF ? "0x%X" : "%u", max);
    *error = std::string(what) + " '" + text + "' is above " + limit;
  } else {
    *error = std::string(what) + " '" + text + "' is not a number";
  }
  return false;
}

}  // namespace

bool ParseNumber(const std::string& text, std::uint32_t max, std::uint32_t* value) {
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= text.size()) return false;
  std::uint64_t result = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (result > max) return false;
  }
  *value = static_cast<std::uint32_t>(result);
  return true;
}

bool Parse(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--repeat" || arg == "--interval" || arg == "--dll";
    if (takesValue && i + 1 >= args.size()) {
      *error = "option " + arg + " needs a value";
      return false;
    }
    if (arg == "--help" || arg == "-h") {
      options->action = Action::kHelp;
      return true;
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--repeat") {
      if (!Number(args[++i], "repeat count", kMaxRepeat, &options->repeat, error)) return false;
      if (options->repeat == 0) {
        *error = "repeat count must be at least 1";
        return false;
      }
    } else if (arg == "--interval") {
      if (!Number(args[++i], "interval", kMaxIntervalMs, &options->intervalMs, error))
        return false;
    } else if (arg == "--dll") {
      options->dllPath = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && DigitValue(arg[1], 10) < 0) {
      *error = "unknown option '" + arg + "'";
      return false;
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) {
    *error = "missing command: status, send or read";
    return false;
  }
  const std::string& verb = words[0];
  std::size_t needed = 1;
  if (verb == "status") {
    options->action = Action::kStatus;
  } else if (verb == "send") {
    options->action = Action::kSend;
    needed = 3;
  } else if (verb == "read") {
    options->action = Action::kRead;
    needed = 3;
  } else {
    *error = "unknown command '" + verb + "'";
    return false;
  }
  if (words.size() < needed) {
    *error = verb + " needs ADDR and CMD";
    return false;
  }
  const bool takesData = options->action == Action::kSend;
  if (words.size() > needed && !takesData) {
    *error = "too many arguments for " + verb + ": '" + words[needed] + "'";
    return false;
  }
  if (needed == 3) {
    if (!Number(words[1], "address", 0xFF, &options->address, error)) return false;
    if (!Number(words[2], "command", 0xFF, &options->command, error)) return false;
  }
  if (takesData) {
    if (words.size() - needed > kMaxDataBytes) {
      *error = "at most 253 data bytes, got " + std::to_string(words.size() - needed);
      return false;
    }
    for (std::size_t i = needed; i < words.size(); ++i) {
      std::uint32_t byte = 0;
      if (!Number(words[i], "data byte", 0xFF, &byte, error)) return false;
      options->data.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  return true;
}

std::string Usage() {
  return "usage: h8cmd [options] status\n"
         "       h8cmd [options] send ADDR CMD [BYTE ...]\n"
         "       h8cmd [options] read ADDR CMD\n"
         "\n"
         "Talks to the H8 controller through ZELH8w.dll.\n"
         "  status               whether the library opened the I2C channel and the device\n"
         "  send ADDR CMD BYTE.. one command with up to 253 data bytes (no reply)\n"
         "  read ADDR CMD        one command, then print the reply's payload\n"
         "Numbers are decimal or hex with 0x (0x60); ADDR, CMD and BYTE are 0 to 0xFF.\n"
         "\n"
         "options:\n"
         "  --repeat N      make the call N times (polling)\n"
         "  --interval MS   pause MS milliseconds between repeats\n"
         "  --json          one JSON object per call on standard output\n"
         "  --dll PATH      load ZELH8w.dll from PATH instead of beside h8cmd.exe\n"
         "  --help          this text\n"
         "\n"
         "exit codes: 0 ok, 1 library not found, 2 bad command line,\n"
         "            3 library not loaded, 4 a call answered 0\n";
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t count, bool compact) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    if (!compact && i > 0) text += ' ';
    text += pair;
  }
  return text;
}

}  // namespace h8cmd
