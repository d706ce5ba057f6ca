// End to end: h8cmd's options as a real process sees them: the pause of --interval in the
// time stamps it writes, and a --dll=PATH whose path holds an = of its own.
#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

// The milliseconds of the day in a --json line's "time" (…T08:15:44.123Z); -1 when absent.
long long StampMs(const std::string& line) {
  const std::string key = "\"time\":\"";
  const std::size_t at = line.find(key);
  if (at == std::string::npos || line.size() < at + key.size() + 24) return -1;
  const std::string t = line.substr(at + key.size() + 11, 12);  // 08:15:44.123
  int h = 0, m = 0, s = 0, ms = 0;
  if (std::sscanf(t.c_str(), "%2d:%2d:%2d.%3d", &h, &m, &s, &ms) != 4) return -1;
  return ((h * 60LL + m) * 60 + s) * 1000 + ms;
}

}  // namespace

void H8cmdOptions() {
  CHECK(SetDriverReady());
  SetScript("reply.10=aabbcc");
  const std::string h8cmd = "\"" + ProgramFolder() + "h8cmd.exe\" ";

  // Each pause is at least the interval: the stamps, taken after each call, lie at least
  // that far apart (a millisecond less for the stamps' rounding).
  constexpr long long kIntervalMs = 400;
  std::string output;
  CHECK_EQ(0, Run(h8cmd + "read 96 16 --json --repeat 3 --interval " +
                      std::to_string(kIntervalMs), &output));
  const Lines lines = SplitLines(output);
  CHECK_EQ(3, lines.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const long long first = StampMs(lines[i - 1]), second = StampMs(lines[i]);
    CHECK(first >= 0 && second >= 0);
    long long gap = second - first;
    if (gap < 0) gap += 24 * 3600 * 1000LL;  // past midnight
    std::printf("--interval %lld: stamps %lld ms apart\n", kIntervalMs, gap);
    CHECK(gap >= kIntervalMs - 1);
  }

  // Only the first = ends the option's name: the rest, = included, is the path.
  const std::string folder = ProgramFolder() + "dll=here\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* file : {"ZELH8w.dll", "i2cW.dll"})
    CHECK(CopyFileA((ProgramFolder() + file).c_str(), (folder + file).c_str(), FALSE));
  output.clear();  // Run appends
  CHECK_EQ(0, Run(h8cmd + "\"--dll=" + folder + "ZELH8w.dll\" status", &output));
  CheckLines({"ZELH8w.dll: loaded"}, SplitLines(output), "--dll= with = in the path");
  output.clear();
  CHECK_EQ(1, Run(h8cmd + "\"--dll=" + folder + "a=b\\ZELH8w.dll\" status", &output));
  const std::string missing = folder + "a=b\\ZELH8w.dll";
  CheckLines({"h8cmd: cannot load " + missing + " (error 126): ZELH8w.dll not found; put "
              "ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH; run h8cmd doctor --dll \"" +
              missing + "\" for every check"},
             SplitLines(output), "--dll= naming a missing file with = in the path");
  for (const char* file : {"ZELH8w.dll", "i2cW.dll"}) DeleteFileA((folder + file).c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace e2e
