// What every verb of h8cmd shares on Windows: finding and loading ZELH8w.dll, and
// reporting a failure the same way (a line on standard error and, with --json, a JSON
// line that carries an `error` field).
#pragma once

#include <string>

#include "command_line.h"
#include "json_line.h"
#include "zelh8w_loader.h"

namespace h8cmd {

// The full path of the DLL that the verb loads: --dll, or ZELH8w.dll beside h8cmd.exe.
std::string LibraryPath(const Options& options);

// Reports a failure and returns `code`. `error` is the short kind for JSON output
// ("no-library", "not-loaded", "call-failed"); `line` gets it and the message.
int Fail(const Options& options, int code, const char* error, const std::string& message,
         JsonObject line);
int Fail(const Options& options, int code, const char* error, const std::string& message);

// Loads the DLL and looks up its exports. On failure reports it and returns false, with
// the exit code in `*exitCode`.
bool LoadLibraryFor(const Options& options, zelh8w::Library* dll, int* exitCode);

}  // namespace h8cmd
