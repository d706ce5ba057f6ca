#include "json_line.h"

#include <windows.h>

#include <cstdio>

#include "output.h"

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
  line["op"] = options.verb;  // the bridge's name for it, so that one vocabulary serves both
  return line;
}

void PrintJson(const JsonObject& line) {
  // Every text in it is UTF-8; should a stray byte slip in, replace it, never throw.
  const std::string json = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text::WriteLine(stdout, json);
}

}  // namespace h8cmd
