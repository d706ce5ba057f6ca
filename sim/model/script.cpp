/*
 * Turns script text into settings in a caller's Script, one item at a time. ParseScript cuts the
 * text into items and hands each to ReadItem, which picks the reader: ReadReply for a scripted
 * reply, ReadValue and ReadNumber for a row of kItems. Each item gets its own Refusal, passed down
 * to the readers, so that a message names the item whichever reader finds the mistake. The readers
 * check a value before they store it, so a refused item leaves the Script as it was.
 */
#include "script.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace sim {

namespace {

// What a value must look like, by item.
enum class Kind { kDecimal, kPerMillion, kHexByte, kNonzeroSigned, kDecimal64, kFlag, kKinds };

// The items of NAME=VALUE form; the per-command ones (reply.CC, raw.CC) and `clear` are
// read apart.
struct Item {
  const char* name;
  Kind kind;
  // Null in the rows whose case in ReadNumber names its own Script member. ReadNumber writes
  // through it unchecked for kDecimal, kPerMillion and kHexByte, so a row of those kinds must have
  // one.
  std::uint32_t Script::*field;  // for the kinds that set one 32-bit field
};

constexpr Item kItems[] = {
    {"address", Kind::kHexByte, &Script::address},
    {"open_fail", Kind::kDecimal, &Script::openFailures},
    {"open_hold_ms", Kind::kDecimal, &Script::openHoldMs},
    {"send_fail", Kind::kDecimal, &Script::failingSend},
    {"receive_fail", Kind::kDecimal, &Script::failingReceive},
    {"fail_result", Kind::kNonzeroSigned, nullptr},
    {"send_hold_ms", Kind::kDecimal, &Script::sendHoldMs},
    {"bus_khz", Kind::kDecimal, &Script::busKhz},
    {"send_stack_kib", Kind::kDecimal, &Script::sendStackKib},
    {"status_before", Kind::kHexByte, &Script::statusBefore},
    {"status_after", Kind::kHexByte, &Script::statusAfter},
    {"wakes_needed", Kind::kDecimal, &Script::wakesNeeded},
    {"status_fail", Kind::kDecimal, &Script::statusFailures},
    {"fault_seed", Kind::kDecimal64, nullptr},
    {"fault_rate", Kind::kPerMillion, &Script::faultRate},
    {"fault_kinds", Kind::kKinds, nullptr},
    {"kill_rate", Kind::kPerMillion, &Script::killRate},
    {"hold_rate", Kind::kPerMillion, &Script::holdRate},
    {"hold_ms", Kind::kDecimal, &Script::holdMs},
    {"status_faults", Kind::kFlag, nullptr},
};

// The kinds that fault_kinds can name. A list replaces the whole mask, so a kind missing here has
// its bit cleared by any fault_kinds item.
constexpr struct {
  const char* name;
  Fault fault;
} kFaultNames[] = {{"send", kFaultSendRefused},   {"receive", kFaultReceiveRefused},
                   {"range", kFaultLengthRange},  {"mismatch", kFaultLengthMismatch},
                   {"flip", kFaultBitFlip},       {"sumkept", kFaultSumKept}};

// With the command and sum bytes this makes a length byte of 128 at most.
constexpr std::uint32_t kReplyPayloadMost = 126;  // what the library hands to its caller
constexpr std::uint32_t kRawMost = sizeof(Reply::bytes);

// A piece of the script: not zero-terminated.
struct Text {
  // Points into the script text, which must outlive the piece.
  const char* at;
  std::size_t length;
  // The lengths are compared first, so that "send" does not match "send_fail" and memcmp stays
  // inside the piece.
  bool Is(const char* word) const {
    return std::strlen(word) == length && std::memcmp(at, word, length) == 0;
  }
  bool StartsWith(const char* word) const {
    const std::size_t n = std::strlen(word);
    return n <= length && std::memcmp(at, word, n) == 0;
  }
  // `i` may be at most `length`, since the subtraction is unsigned; at `length` the rest is empty.
  Text From(std::size_t i) const { return {at + i, length - i}; }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills in the refusal; the item's text is cut to keep the line short.
class Refusal {
 public:
  Refusal(const char* source, std::size_t number, Text item, ScriptError* error)
      : source_(source), number_(number), item_(item), error_(error) {}
  // The hidden `this` counts as argument 1, so the format is argument 2 and its values start at 3.
  bool operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  const char* source_;
  std::size_t number_;
  Text item_;
  ScriptError* error_;
};

// Writes a line such as: ZELH8SIM_SCRIPT, item 2 "bus_khz=x": expected a decimal number (0 to
// 4294967295). The answer is false every time, so that a reader can refuse and return in one
// statement.
bool Refusal::operator()(const char* format, ...) const {
  constexpr int kShown = 48;
  const int shown = item_.length > kShown ? kShown : static_cast<int>(item_.length);
  int at = std::snprintf(error_->text, sizeof error_->text, "%s, item %u \"%.*s%s\": ", source_,
                         static_cast<unsigned>(number_), shown, item_.at, item_.length > kShown ? "..." : "");
  // When the place alone fills the buffer, the cut text stands; going on would make the remaining
  // size below wrap around.
  if (at < 0 || static_cast<std::size_t>(at) >= sizeof error_->text) return false;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error_->text + at, sizeof error_->text - static_cast<std::size_t>(at), format,
                 arguments);
  va_end(arguments);
  return false;
}

// A decimal number of at most `most`; false when `value` is anything else.
bool ReadDecimal(Text value, std::uint64_t most, std::uint64_t* out) {
  // Twenty digits are enough for the largest 64-bit number, 18446744073709551615. Leading zeros
  // count too.
  if (value.length == 0 || value.length > 20) return false;
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < value.length; ++i) {
    const char c = value.at[i];
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so that `n` cannot overflow even when `most` is the largest 64-bit
    // value. With `most` 1000000 and n at 100000, a digit 0 passes (100000 is not above 100000)
    // and a digit 1 is refused (999999 / 10 is 99999). `most` must be at least 9, or the
    // subtraction wraps.
    if (n > (most - digit) / 10) return false;
    n = n * 10 + digit;
  }
  *out = n;
  return true;
}

// Pairs of hex digits into `out`, at most `room` bytes; the count in `*count`.
bool ReadHexBytes(Text value, std::uint32_t room, std::uint8_t* out, std::uint32_t* count,
                  const Refusal& refuse) {
  // Digits are checked before the count, so that a stray character is reported by its place (from
  // 1) and not as an odd length. Nothing goes to `out` until all three checks have passed.
  for (std::size_t i = 0; i < value.length; ++i)
    if (HexDigit(value.at[i]) < 0)
      return refuse("'%c' at %u is no hex digit; expected pairs of hex digits",
                    value.at[i], static_cast<unsigned>(i + 1));
  if (value.length % 2 != 0)
    return refuse("%u hex digits, an odd number; expected pairs of hex digits",
                  static_cast<unsigned>(value.length));
  if (value.length / 2 > room)
    return refuse("%u bytes; expected at most %u", static_cast<unsigned>(value.length / 2),
                  room);
  for (std::size_t i = 0; i < value.length; i += 2)
    out[i / 2] = static_cast<std::uint8_t>(HexDigit(value.at[i]) * 16 + HexDigit(value.at[i + 1]));
  *count = static_cast<std::uint32_t>(value.length / 2);
  return true;
}

// One or two hex digits, without a 0x prefix: "5" and "05" both give 5. `*out` is written only on
// success.
bool ReadHexByte(Text value, std::uint32_t* out) {
  if (value.length < 1 || value.length > 2) return false;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < value.length; ++i) {
    const int digit = HexDigit(value.at[i]);
    if (digit < 0) return false;
    n = n * 16 + static_cast<std::uint32_t>(digit);
  }
  *out = n;
  return true;
}

bool ReadKinds(Text value, std::uint32_t* kinds, const Refusal& refuse) {
  std::uint32_t bits = 0;
  std::size_t start = 0;
  // Runs one step past the end, where the end closes the last name as a comma would. An empty name
  // is unknown, so an empty list or a trailing comma is refused.
  for (std::size_t i = 0; i <= value.length; ++i) {
    if (i < value.length && value.at[i] != ',') continue;
    const Text name{value.at + start, i - start};
    bool known = false;
    for (const auto& kind : kFaultNames)
      if (name.Is(kind.name)) {
        // Bit numbers are the Fault values: "send,flip" gives 1 << 1 | 1 << 5, which is 0x22.
        bits |= 1u << kind.fault;
        known = true;
      }
    if (!known)
      return refuse(
          "unknown fault kind \"%.*s\"; expected a list of send, receive, range, mismatch, "
          "flip, sumkept",
          static_cast<int>(name.length), name.at);
    start = i + 1;
  }
  *kinds = bits;
  return true;
}

// reply.CC=HEX (a frame made around the payload) or raw.CC=HEX (the bytes as they are).
bool ReadReply(Text name, Text value, Script* script, const Refusal& refuse) {
  const bool raw = name.StartsWith("raw.");
  std::uint32_t command = 0;
  if (!ReadHexByte(name.From(raw ? 4 : 6), &command))
    return refuse("expected %s followed by a command byte in hex (00 to ff)",
                           raw ? "raw." : "reply.");
  Reply reply{};
  reply.scripted = true;
  if (raw) {
    if (!ReadHexBytes(value, kRawMost, reply.bytes, &reply.size, refuse)) return false;
  } else {
    // The payload is read straight into its place behind the length and command bytes. For
    // reply.10=01 the sum is 0x11, the sum byte 0x100 - 0x11 = 0xEF, and the frame 03 10 01 EF
    // with size 4. An empty payload is allowed and gives a frame of three bytes.
    std::uint32_t n = 0;
    if (!ReadHexBytes(value, kReplyPayloadMost, reply.bytes + 2, &n, refuse)) return false;
    std::uint32_t sum = command;
    for (std::uint32_t i = 0; i < n; ++i) sum += reply.bytes[2 + i];
    reply.bytes[0] = static_cast<std::uint8_t>(n + 2);
    reply.bytes[1] = static_cast<std::uint8_t>(command);
    // When the sum is already 0 modulo 256, 0x100 is cut to 0 by the cast.
    reply.bytes[2 + n] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    reply.size = n + 3;
  }
  // Replaces whatever an earlier reply.CC or raw.CC set for this command.
  script->replies[command] = reply;
  return true;
}

bool ReadNumber(const Item& item, Text value, Script* script, const Refusal& refuse) {
  std::uint64_t n = 0;
  switch (item.kind) {
    case Kind::kDecimal:
      if (!ReadDecimal(value, 0xFFFFFFFFu, &n))
        return refuse("expected a decimal number (0 to 4294967295)");
      script->*item.field = static_cast<std::uint32_t>(n);
      return true;
    case Kind::kPerMillion:
      if (!ReadDecimal(value, 1000000, &n))
        return refuse("expected a decimal number per million (0 to 1000000)");
      script->*item.field = static_cast<std::uint32_t>(n);
      return true;
    case Kind::kHexByte:
      if (!ReadHexByte(value, &(script->*item.field)))
        return refuse("expected a byte in hex (00 to ff)");
      return true;
    case Kind::kNonzeroSigned: {
      const bool negative = value.length > 0 && value.at[0] == '-';
      // The negative side reaches one further, to -2147483648. A lone "-" leaves an empty number
      // and is refused. Zero is refused because a call answers 0 when it succeeds.
      if (!ReadDecimal(value.From(negative ? 1 : 0), negative ? 0x80000000u : 0x7FFFFFFFu, &n) ||
          n == 0)
        return refuse("expected a decimal number other than 0 (a refused call's result)");
      // Negated in 64 bits, because 2147483648 has no positive form in 32 bits.
      script->failResult = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n))
                                    : static_cast<std::int32_t>(n);
      return true;
    }
    case Kind::kDecimal64:
      if (!ReadDecimal(value, ~0ull, &n))
        return refuse("expected a decimal number (0 to 18446744073709551615)");
      script->faultSeed = n;
      return true;
    case Kind::kFlag:
      if (!value.Is("0") && !value.Is("1")) return refuse("expected 0 or 1");
      script->statusFaults = value.Is("1");
      return true;
    case Kind::kKinds:
      return ReadKinds(value, &script->faultKinds, refuse);
  }
  return false;
}

// Only a value that was accepted marks the status as scripted, even when it equals the default.
// Rows with a null field match none of the four.
bool ReadValue(const Item& item, Text value, Script* script, const Refusal& refuse) {
  if (!ReadNumber(item, value, script, refuse)) return false;
  // The stand-in passes the status items on to its driver, and only when one is given.
  for (const auto field : {&Script::statusBefore, &Script::statusAfter, &Script::wakesNeeded,
                           &Script::statusFailures})
    if (item.field == field) script->statusScripted = true;
  return true;
}

bool ReadItem(Text item, Script* script, const Refusal& refuse) {
  if (item.Is("clear")) {
    // From a constant: a temporary Script would take 67 KiB of the caller's stack.
    static const Script kEmpty{};
    *script = kEmpty;
    return true;
  }
  // The first '=' splits the item; a later one belongs to the value.
  const void* equals = std::memchr(item.at, '=', item.length);
  const std::size_t nameLength =
      equals ? static_cast<std::size_t>(static_cast<const char*>(equals) - item.at) : item.length;
  const Text name{item.at, nameLength};
  const Text value = equals ? item.From(nameLength + 1) : Text{item.at + item.length, 0};
  // These names carry a command byte, so they are matched by prefix and cannot be looked up in
  // kItems.
  if (name.StartsWith("reply.") || name.StartsWith("raw.")) {
    if (!equals) return refuse("expected %.*s=HEX", static_cast<int>(name.length), name.at);
    return ReadReply(name, value, script, refuse);
  }
  for (const Item& known : kItems) {
    if (!name.Is(known.name)) continue;
    if (!equals) return refuse("expected %s=VALUE", known.name);
    return ReadValue(known, value, script, refuse);
  }
  // `at` advances by the full length of each name, cut or not, so the buffer must hold the whole
  // list. It takes 273 characters now; check the room when kItems grows.
  char names[400];
  std::size_t at = static_cast<std::size_t>(
      std::snprintf(names, sizeof names, "clear, reply.CC, raw.CC"));
  for (const Item& known : kItems)
    at += static_cast<std::size_t>(std::snprintf(names + at, sizeof names - at, ", %s", known.name));
  return refuse("unknown item \"%.*s\"; expected one of %s",
                         static_cast<int>(name.length), name.at, names);
}

}  // namespace

bool ParseScript(const char* text, std::size_t length, const char* source, Script* script,
                 ScriptError* error) {
  if (length > kScriptMaxLength) {
    ScriptTooLong(source, length, error);
    return false;
  }
  // Counts the items that are not empty, from 1, for the refusals: in "clear;;bus_khz=x" the
  // mistake is in item 2.
  std::size_t number = 0;
  std::size_t i = 0;
  while (i < length) {
    // An item ends at the first separator or '#', so no value can contain either. A '\r' is a
    // separator too, so a CRLF line end merely adds an empty item.
    std::size_t end = i;
    while (end < length && text[end] != ';' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '#')
      ++end;
    // Blanks around an item are layout (a file's indentation, a space before a comment).
    std::size_t from = i, to = end;
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    const Text item{text + from, to - from};
    // Semicolons inside a comment are skipped with it. The item before the '#' is still read
    // below.
    if (end < length && text[end] == '#')
      while (end < length && text[end] != '\n') ++end;  // a comment, to the line's end
    i = end + 1;
    if (item.length == 0) continue;
    ++number;
    if (!ReadItem(item, script, Refusal(source, number, item, error))) return false;
  }
  return true;
}

// Apart from ParseScript, so that a reader whose buffer cannot hold the text can refuse it by its
// length alone.
void ScriptTooLong(const char* source, std::size_t length, ScriptError* error) {
  std::snprintf(error->text, sizeof error->text,
                "%s: %u characters; expected a script of at most %u", source,
                static_cast<unsigned>(length), static_cast<unsigned>(kScriptMaxLength));
}

}  // namespace sim
