#include "json_line.h"

#include <windows.h>

#include <cstdio>

namespace h8cmd {

std::string TimeStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

JsonObject JsonLine(const Options& options) {
  JsonObject line;
  line["time"] = TimeStamp();
  line["command"] = options.verb;
  return line;
}

void PrintJson(const JsonObject& line) {
  // A path in the message may not be UTF-8 (the ANSI code page): replace, never throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace h8cmd
