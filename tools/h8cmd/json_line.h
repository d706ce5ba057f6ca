// h8cmd's --json output: one object per line, each with the time it was written.
#pragma once

#include <nlohmann/json.hpp>

#include "command_line.h"

namespace h8cmd {

// Keeps the fields in the order they are set, so that lines read alike.
using JsonObject = nlohmann::ordered_json;

// {"time": NOW, "command": VERB, "op": VERB}, ready for the verb's own fields.
JsonObject JsonLine(const Options& options);

// The object on one line of standard output, flushed.
void PrintJson(const JsonObject& line);

// The current time in UTC, as 2026-12-31T08:15:44.123Z.
std::string TimeStamp();

}  // namespace h8cmd
