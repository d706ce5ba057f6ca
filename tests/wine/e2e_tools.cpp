// End to end: h8cmd, h8trace and the trace build.
#include "harness.h"

namespace e2e {

struct ToolRun {
  const char* script;
  std::string arguments;
  DWORD exitCode;
  Lines output;  // empty: not compared
};

void CheckRuns(const std::string& program, const std::vector<ToolRun>& runs) {
  for (const ToolRun& run : runs) {
    SetScript(run.script);
    std::string output;
    const DWORD code = Run("\"" + ProgramFolder() + program + "\" " + run.arguments, &output);
    std::printf("%s %.60s%s -> %lu\n", program.c_str(), run.arguments.c_str(),
                run.arguments.size() > 60 ? "..." : "", code);
    CHECK_EQ(run.exitCode, code);
    if (!run.output.empty()) CheckLines(run.output, SplitLines(output), run.arguments.c_str());
  }
}

void H8cmd() {
  CHECK(DriverReady());
  const char* replies = "reply.10=aabbcc";
  std::string tooMany = "send 0x60 0x20";
  for (int i = 0; i < 254; ++i) tooMany += " 1";
  CheckRuns("h8cmd.exe",
            {{replies, "status", 0, {"ZELH8w.dll: loaded"}},
             {replies, "status --json", 0, {"{\"command\":\"status\",\"loaded\":true}"}},
             {replies, "read 0x60 0x10", 0, {"aa bb cc (3 bytes)"}},
             {replies, "read 96 16 --json --repeat 2 --interval 10", 0,
              {"{\"command\":\"read\",\"address\":96,\"cmd\":16,\"result\":1,\"length\":3,"
               "\"payload\":\"aabbcc\"}",
               "{\"command\":\"read\",\"address\":96,\"cmd\":16,\"result\":1,\"length\":3,"
               "\"payload\":\"aabbcc\"}"}},
             {replies, "send 0x60 0x20 0x01 0x02", 0, {"sent 2 data bytes"}},
             {replies, "read 0x60 0x14", 4, {"h8cmd: the send-then-read call answered 0"}},
             {replies, "send 0x61 0x20", 4, {"h8cmd: the send-with-data call answered 0"}},
             {replies, "read 0x100 0x10", 2, {}},
             {replies, "send 0x60 0x20 0x01 0x1FF", 2, {}},
             {replies, "read sixty 0x10", 2, {}},
             {replies, "read 0x60", 2, {}},
             {replies, "poke", 2, {}},
             {replies, tooMany, 2, {}},
             {replies, "--dll Z:\\nowhere\\ZELH8w.dll status", 1, {}},
             {"open_fail=6", "status", 3, {"ZELH8w.dll: not loaded"}},
             {"open_fail=6", "read 0x60 0x10", 3, {}}});
  std::string usage;
  SetScript("");
  Run("\"" + ProgramFolder() + "h8cmd.exe\" read 0x60", &usage);
  const Lines lines = SplitLines(usage);
  CHECK(!lines.empty() && lines[0] == "h8cmd: read needs ADDR and CMD");
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = text ? text : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

void Trace() {
  CHECK(DriverReady());
  const std::string h8cmd = "\"" + ProgramFolder() + "h8cmd.exe\" --dll \"" + ProgramFolder() +
                            "trace\\ZELH8w.dll\" ";
  const char* open = "LM78OpenDevice: The LM78 device is open";
  CheckRuns("h8trace.exe",
            {{"", h8cmd + "send 0x60 0x10 1 2", 0,
              {open, "H8SendCommandWData: in the function",
               "H8SendCommandWData: past waitforsingobject and starting processing",
               "H8SendCommandWData: The read data is [1]",
               "H8SendCommandWData: The read data is [2]",
               "H8SendCommandWData: The remaining check sum for the data is [ed]",
               "sent 2 data bytes"}}});
  // One failed status read (access denied), then a wake frame and a good read.
  CHECK(ConfigureDriver(0x40, 0x40, 0, 0xC0000022u, 1));
  const std::string message = "SIOLM78ReadByte: " + SystemMessage(ERROR_ACCESS_DENIED);
  CheckRuns("h8trace.exe",
            {{"reply.10=aabbcc", h8cmd + "read 0x60 0x10", 0,
              {open, message,
               "SIOLM78ReadByte: Failure for read from address [1076] data [0] with error "
               "number [5]",
               "SIOLM78ReadByte: Success for read from address [1076] data [64]",
               "aa bb cc (3 bytes)"}}});
  CHECK(DriverReady());
}

}  // namespace e2e
