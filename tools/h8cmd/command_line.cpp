#include "command_line.h"

#include <cstdio>

#ifndef ZELH8W_VERSION
#error "ZELH8W_VERSION comes from the build: project(VERSION) in CMakeLists.txt"
#endif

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

// The three readings of `0060` (hex, decimal, octal), and how to write each so that it
// cannot be misread. Hex comes first: every example writes its numbers in hex.
std::string LeadingZeroError(const std::string& what, const std::string& text) {
  const std::size_t first = text.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "0" : text.substr(first);
  const std::string error = what + " '" + text + "' has a leading zero: write ";
  if (digits == "0") return error + "0";
  const std::string hexAndDecimal = "0x" + digits + " for hex " + digits + ", " + digits +
                                    " for decimal " + digits;
  // 21 octal digits fit in 64 bits.
  if (digits.find_first_of("89") != std::string::npos || digits.size() > 21)
    return error + hexAndDecimal + " (it is no octal number)";
  std::uint64_t octal = 0;
  for (const char c : digits) octal = octal * 8 + static_cast<unsigned>(c - '0');
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(octal));
  return error + hexAndDecimal + ", or " + hex + " for octal 0" + digits + " (" +
         std::to_string(octal) + ")";
}

bool CheckedNumber(const std::string& text, const char* what, std::uint32_t max,
                   std::uint32_t* value, std::string* error) {
  const Number result = ParseNumber(text, max, value);
  if (result == Number::kOk) return true;
  if (result == Number::kLeadingZero) {
    *error = LeadingZeroError(what, text);
    return false;
  }
  if (result == Number::kAboveMax) {
    char limit[16];
    // Byte values read best in hex, counts and times in decimal.
    std::snprintf(limit, sizeof limit, max == 0xFF ? "0x%X" : "%u", max);
    *error = std::string(what) + " '" + text + "' is above " + limit;
  } else {
    *error = std::string(what) + " '" + text + "' is not a number";
  }
  return false;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?";
}

// "-5" is an operand (and then not a number), not an unknown option.
bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && DigitValue(arg[1], 10) < 0;
}

// Which options with a value came, for the checks between them.
struct Seen {
  bool repeat = false;
  bool interval = false;
  bool json = false;
};

// One --name or --name=value (the value may also be the next argument).
bool TakeOption(const std::vector<std::string>& args, std::size_t* i, Options* options,
                Seen* seen, std::string* error) {
  const std::string& arg = args[*i];
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  const bool inlineValue = equals != std::string::npos;
  if (name == "--json") {
    if (inlineValue) {
      *error = "option --json takes no value";
      return false;
    }
    options->json = seen->json = true;
    return true;
  }
  if (name != "--repeat" && name != "--interval" && name != "--dll") {
    *error = "unknown option '" + arg + "'";
    return false;
  }
  std::string value;
  if (inlineValue) {
    value = arg.substr(equals + 1);
  } else if (*i + 1 < args.size()) {
    value = args[++*i];
  }
  if (value.empty()) {
    *error = "option " + name + " needs a value";
    return false;
  }
  if (name == "--dll") {
    options->dllPath = value;
    return true;
  }
  if (name == "--interval") {
    seen->interval = true;
    return CheckedNumber(value, "interval", kMaxIntervalMs, &options->intervalMs, error);
  }
  seen->repeat = true;
  if (!CheckedNumber(value, "repeat count", kMaxRepeat, &options->repeat, error)) return false;
  if (options->repeat == 0) {
    *error = "repeat count must be at least 1";
    return false;
  }
  return true;
}

const Verb* FindVerb(const std::string& name) {
  for (const Verb& verb : Verbs())
    if (name == verb.name) return &verb;
  return nullptr;
}

// The words after the verb's name: ADDR CMD and, for a verb that takes them, data bytes.
bool TakeOperands(const Verb& verb, const std::vector<std::string>& words, Options* options,
                  std::string* error) {
  const std::size_t needed = verb.operands == kNoOperands ? 1 : 3;
  if (words.size() < needed) {
    *error = std::string(verb.name) + " needs ADDR and CMD";
    return false;
  }
  const bool takesData = verb.operands == kAddressCommandData;
  if (words.size() > needed && !takesData) {
    *error = "too many arguments for " + words[0] + ": '" + words[needed] + "'";
    return false;
  }
  if (needed == 1) return true;
  if (!CheckedNumber(words[1], "address", 0xFF, &options->address, error)) return false;
  if (!CheckedNumber(words[2], "command", 0xFF, &options->command, error)) return false;
  if (words.size() - needed > kMaxDataBytes) {
    *error = "at most " + std::to_string(kMaxDataBytes) + " data bytes, got " +
             std::to_string(words.size() - needed);
    return false;
  }
  for (std::size_t i = needed; i < words.size(); ++i) {
    std::uint32_t byte = 0;
    if (!CheckedNumber(words[i], "data byte", 0xFF, &byte, error)) return false;
    options->data.push_back(static_cast<std::uint8_t>(byte));
  }
  return true;
}

// Why a verb has no use for `option`.
std::string UnusedReason(const std::string& option) {
  if (option == "--json") return "its replies are JSON lines already";
  std::string repeating;
  for (const Verb& verb : Verbs())
    if (verb.options & kTakesRepeat)
      repeating += std::string(repeating.empty() ? "only " : " and ") + verb.name;
  return repeating + " repeat a call";
}

std::string OperandText(Operands operands) {
  switch (operands) {
    case kNoOperands: return "";
    case kAddressCommand: return " ADDR CMD";
    case kAddressCommandData: return " ADDR CMD [BYTE ...]";
  }
  return "";
}

}  // namespace

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
#define H8CMD_VERB(name, operands, takes, function, summary) {name, operands, takes, summary},
#include "verbs.h"
#undef H8CMD_VERB
  };
  return verbs;
}

Number ParseNumber(const std::string& text, std::uint32_t max, std::uint32_t* value) {
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= text.size()) return Number::kNotANumber;
  std::uint64_t result = 0;
  bool above = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return Number::kNotANumber;
    // Once above, stay there: the remaining digits are only checked for being digits.
    if (!above) result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    above = above || result > max;
  }
  if (base == 10 && text.size() > 1 && text[0] == '0') return Number::kLeadingZero;
  if (above) return Number::kAboveMax;
  *value = static_cast<std::uint32_t>(result);
  return Number::kOk;
}

bool Parse(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  std::vector<std::string> words;
  bool optionsEnded = false;
  Seen seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded) {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      options->help = true;
      return true;
    } else if (arg == "--version") {
      options->version = true;
      return true;
    } else if (LooksLikeOption(arg)) {
      if (!TakeOption(args, &i, options, &seen, error)) return false;
    } else {
      words.push_back(arg);
    }
  }
  // An interval alone would silently do nothing: one call has no pause.
  if (seen.interval && !seen.repeat) {
    *error = "option --interval needs --repeat";
    return false;
  }
  if (words.empty()) {
    *error = "missing command";
    return false;
  }
  const Verb* verb = FindVerb(words[0]);
  if (!verb) {
    *error = "unknown command '" + words[0] + "'";
    return false;
  }
  options->verb = verb->name;
  // An option that the verb does not use would be ignored in silence: a poll that runs
  // once, a bridge that a script expects to answer in its --json form.
  const char* unused = nullptr;
  if (!(verb->options & kTakesRepeat))
    unused = seen.repeat ? "--repeat" : seen.interval ? "--interval" : nullptr;
  if (!unused && !(verb->options & kTakesJson) && seen.json) unused = "--json";
  if (unused) {
    *error = std::string(verb->name) + " takes no " + unused + " (" + UnusedReason(unused) + ")";
    return false;
  }
  return TakeOperands(*verb, words, options, error);
}

std::string Usage() {
  std::string text;
  for (const Verb& verb : Verbs())
    text += std::string(text.empty() ? "usage: " : "       ") + "h8cmd [options] " + verb.name +
            OperandText(verb.operands) + "\n";
  text += "       h8cmd --help | --version\n\nTalks to the H8 controller through ZELH8w.dll.\n";
  for (const Verb& verb : Verbs()) {
    std::string line = std::string("  ") + verb.name + OperandText(verb.operands);
    line.resize(line.size() < 28 ? 28 : line.size() + 1, ' ');
    text += line + verb.summary + "\n";
  }
  return text + "A serve request, one per line (Ctrl-C ends a serve typed at a console):\n  " +
         kServeRequestExample +
         "\n\n"
         "Numbers are decimal or hex with 0x (0x60), without leading zeros (0060 is\n"
         "refused: hex, decimal or octal?); ADDR, CMD and BYTE are 0 to 0xFF.\n"
         "\n"
         "options (--name VALUE or --name=VALUE; -- ends the options):\n"
         "  --repeat N      send, read: make the call N times (polling)\n"
         "  --interval MS   with --repeat, pause MS milliseconds between calls\n"
         "  --json          status, send, read, doctor: one JSON object per call on\n"
         "                  standard output (serve speaks JSON anyway)\n"
         "  --dll PATH      load ZELH8w.dll from PATH instead of beside h8cmd.exe\n"
         "  --version       the version of h8cmd, without loading the library\n"
         "  --help, -h, /?  this text\n"
         "\n"
         "exit codes: 0 ok, 1 library not found, 2 bad command line,\n"
         "            3 library not loaded, 4 a call answered 0, 5 a doctor check failed\n";
}

std::string UsageError(const std::string& error) {
  return "h8cmd: " + error + "\nh8cmd: run 'h8cmd --help' for the usage\n";
}

std::string VersionText() { return "h8cmd " ZELH8W_VERSION "\n"; }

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
