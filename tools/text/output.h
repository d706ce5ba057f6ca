// The tools' printing: every line for standard output or standard error goes through
// here, so that a console and a redirection each get what they can show (sink.h).
#pragma once

#include <cstdio>
#include <string>

namespace text {

// Writes UTF-8 `text` to `stream` (stdout or stderr) and flushes it.
void Write(std::FILE* stream, const std::string& text);
// The same with a line end after it.
void WriteLine(std::FILE* stream, const std::string& text);

}  // namespace text
