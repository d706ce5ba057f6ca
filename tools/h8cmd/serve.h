// The request handling of `h8cmd serve`, the JSON Lines bridge: one request per input
// line, one reply line for each. Kept apart from Windows, so that host tests and a fuzzer
// drive it against stand-in exports. docs/h8cmd.md describes the protocol.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "zelh8w_exports.h"

namespace h8cmd::serve {

// The longest request line read, without its line end; a longer one is answered with
// an error and skipped to its end. A request with 253 data bytes takes about 1.3 KiB.
constexpr std::size_t kMaxLineBytes = 65536;
// The deepest nesting of arrays and objects in a request (the id may be any value).
constexpr int kMaxDepth = 64;

// The reply to one request line, without its line end.
std::string Reply(const std::string& line, const zelh8w::Exports& dll);

// The reply to a line longer than kMaxLineBytes.
std::string LineTooLongReply();

// Answers every line of `in` on `out`, flushed line by line, until `in` ends (or `out`
// can no longer be written).
void Serve(std::FILE* in, std::FILE* out, const zelh8w::Exports& dll);

}  // namespace h8cmd::serve
