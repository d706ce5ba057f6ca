// What the cases that read the system-wide debug channel through `h8trace --listen` share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "harness.h"

namespace e2e {

// The channel's section and its last-made event exist: writers can find the listener.
bool ListenerReady();

// Runs a command line on a thread of its own, to its end.
struct Background {
  std::string output;
  DWORD exitCode = 0xDEAD;
  std::uint64_t endedMs = 0;  // proc::NowMs() when the command ended
  std::thread thread;
  explicit Background(const std::string& commandLine, DWORD timeoutMs = 120000);
};

// Runs a command line and ends it when it outlives `limitMs` (a failed check): its exit
// code, or 0xDEAD when it had to be ended. For a listener that might not end by itself.
DWORD RunWithin(const std::string& commandLine, std::string* output, DWORD limitMs);
// Whether `lines` holds `line`.
bool Contains(const Lines& lines, const std::string& line);
// Whether h8trace --listen's output says that it ended by its --lines `lines`, not by its
// --seconds; prints what it said otherwise.
bool EndedByLines(const std::string& output, std::size_t lines);

// "08:15:44.123 [1234] text": the texts of each process id, in order.
std::map<std::string, Lines> TextsByProcess(const Lines& lines);

}  // namespace e2e
