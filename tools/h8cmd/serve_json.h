// Reads one request line of the bridge as JSON, keeping what a plain parse loses: a key
// given twice in one object (the plain parse keeps the last one silently), and the id's
// number text as it was written (a long integer would come back as a rounded double).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace h8cmd::serve {

// Ordered, so that an object given as id comes back with its members as given.
using Json = nlohmann::ordered_json;

struct ParsedLine {
  Json value;                // the whole line; only valid when ParseLine answered true
  std::string duplicateKey;  // the first key found twice in one object; "" when none
  bool duplicateInId = false;  // ... and it is the top-level "id" or lies inside its value
  std::string idNumber;      // the top-level id's text when it is a number; "" otherwise
};

// False when the line is not exactly one JSON value (trailing text included).
bool ParseLine(const std::string& line, ParsedLine* parsed);

}  // namespace h8cmd::serve
