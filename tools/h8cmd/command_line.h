// h8cmd's command line: what to do, parsed and checked before the library is touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZELH8w.h"

namespace h8cmd {

enum ExitCode : int {
  kExitOk = 0,
  kExitNoLibrary = 1,   // ZELH8w.dll or one of its exports could not be loaded
  kExitUsage = 2,       // bad command line
  kExitNotLoaded = 3,   // the library loaded but reports itself not ready
  kExitCallFailed = 4,  // a command export answered 0
};

// What a verb takes after its name.
enum Operands { kNoOperands, kAddressCommand, kAddressCommandData };

// The options that a verb uses besides --dll (every verb loads the library).
enum VerbOptions : unsigned { kTakesNone = 0, kTakesRepeat = 1, kTakesJson = 2 };

struct Verb {
  const char* name;
  Operands operands;
  unsigned options;  // VerbOptions
  const char* summary;
};

// Every verb, in the order of verbs.h.
const std::vector<Verb>& Verbs();

struct Options {
  bool help = false;     // -h, --help, -?, /?
  bool version = false;  // --version
  std::string verb;      // a name from verbs.h, when neither of the above
  std::string dllPath;   // empty: ZELH8w.dll beside h8cmd.exe
  std::uint32_t address = 0;
  std::uint32_t command = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t repeat = 1;
  std::uint32_t intervalMs = 0;
  bool json = false;
};

constexpr std::size_t kMaxDataBytes = H8_MAX_DATA;

// Parses the arguments after the program name. On a bad command line returns false and
// sets `error` to a one-line reason that names the argument.
bool Parse(const std::vector<std::string>& args, Options* options, std::string* error);

enum class Number { kOk, kNotANumber, kAboveMax, kLeadingZero };

// A number in decimal or in hex with a 0x prefix, from 0 to `max`. Digits beyond any
// width are still a number, only too large. Decimal digits after a leading 0 (`0060`) are
// refused: a C programmer reads them as octal, and a wrong address reaches another device.
Number ParseNumber(const std::string& text, std::uint32_t max, std::uint32_t* value);

// The request line that --help shows for serve: a read of command 0x10 at 0x60.
constexpr char kServeRequestExample[] = R"({"id":1,"op":"read","address":96,"command":16})";

std::string Usage();
// What a bad command line prints on standard error: the reason, and where to look.
std::string UsageError(const std::string& error);
// What --version prints: the project's one version.
std::string VersionText();

// "aa bb cc", or "" for no bytes; with `compact`, "aabbcc".
std::string HexBytes(const std::uint8_t* bytes, std::size_t count, bool compact = false);

}  // namespace h8cmd
