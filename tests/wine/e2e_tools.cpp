// End to end: h8cmd, h8trace and the trace build.
#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

struct ToolRun {
  const char* script;
  std::string arguments;
  DWORD exitCode;
  Lines output;  // empty: not compared
};

// Replaces the value of a "time" field by T when it is a time stamp of the documented
// form (2026-12-31T08:15:44.123Z); a wrong form stays, and the comparison shows it.
std::string WithoutTime(const std::string& line) {
  const std::string key = "\"time\":\"";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return line;
  const std::size_t value = at + key.size();
  const char* form = "dddd-dd-ddTdd:dd:dd.dddZ\"";
  for (std::size_t i = 0; form[i]; ++i) {
    const char c = value + i < line.size() ? line[value + i] : '\0';
    if (form[i] == 'd' ? c < '0' || c > '9' : c != form[i]) return line;
  }
  return line.substr(0, value) + "T" + line.substr(value + 24);
}

Lines WithoutTimes(const Lines& lines) {
  Lines result;
  for (const std::string& line : lines) result.push_back(WithoutTime(line));
  return result;
}

void CheckRuns(const std::string& program, const std::vector<ToolRun>& runs) {
  for (const ToolRun& run : runs) {
    SetScript(run.script);
    std::string output;
    const DWORD code = Run("\"" + ProgramFolder() + program + "\" " + run.arguments, &output);
    std::printf("%s %.60s%s -> %lu\n", program.c_str(), run.arguments.c_str(),
                run.arguments.size() > 60 ? "..." : "", code);
    CHECK_EQ(run.exitCode, code);
    if (!run.output.empty())
      CheckLines(run.output, WithoutTimes(SplitLines(output)), run.arguments.c_str());
  }
}

// A bad command line: the reason, then the pointer to --help, and nothing else.
Lines Refused(const std::string& reason) {
  return {"h8cmd: " + reason, "h8cmd: run 'h8cmd --help' for the usage"};
}

void H8cmd() {
  CHECK(SetDriverReady());
  const char* replies = "reply.10=aabbcc;reply.11=ff;reply.13=";
  std::string tooMany = "send 0x60 0x20";
  for (int i = 0; i < 254; ++i) tooMany += " 1";
  const std::string read =
      R"({"time":"T","command":"read","op":"read","address":96,"cmd":16,"result":1,"length":3,"payload":"aabbcc"})";
  // After a call that answered 0, the next step; the JSON line escapes its backslash.
  const std::string next =
      "; run h8cmd doctor, then the program with diagnostic\\ZELH8w.dll under h8trace: its "
      "lines say why each call answered 0";
  const std::string nextJson =
      "; run h8cmd doctor, then the program with diagnostic\\\\ZELH8w.dll under h8trace: its "
      "lines say why each call answered 0";
  const std::string nowhere =
      "cannot load Z:\\nowhere\\ZELH8w.dll (error 126): ZELH8w.dll not found; put ZELH8w.dll "
      "beside h8cmd.exe, or name it with --dll PATH; run h8cmd doctor --dll "
      "\"Z:\\nowhere\\ZELH8w.dll\" for every check";
  const std::string nowhereJson =
      "cannot load Z:\\\\nowhere\\\\ZELH8w.dll (error 126): ZELH8w.dll not found; put "
      "ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH; run h8cmd doctor --dll "
      "\\\"Z:\\\\nowhere\\\\ZELH8w.dll\\\" for every check";
  const std::string notLoaded =
      "ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open";
  CheckRuns("h8cmd.exe",
            {{replies, "status", 0, {"ZELH8w.dll: loaded"}},
             {replies, "status --json", 0, {R"({"time":"T","command":"status","op":"status","loaded":true})"}},
             {replies, "read 0x60 0x10", 0, {"aa bb cc (3 bytes)"}},
             {replies, "read 0x60 0x11", 0, {"ff (1 byte)"}},
             {replies, "read 0x60 0x13", 0, {"(0 bytes)"}},
             {replies, "read 96 16 --json --repeat 2 --interval 10", 0, {read, read}},
             {replies, "--json --repeat=3 --interval=1 read 96 16", 0, {read, read, read}},
             {replies, "--repeat=3 -- read 0x60 0x10", 0,
              {"aa bb cc (3 bytes)", "aa bb cc (3 bytes)", "aa bb cc (3 bytes)"}},
             {replies, "send 0x60 0x20 0x01 0x02", 0, {"sent 2 data bytes"}},
             {replies, "send 0x60 0x20 0x01", 0, {"sent 1 data byte"}},
             {replies, "send 0x60 0x20", 0, {"sent 0 data bytes"}},
             {replies, "send 0x60 0x20 1 2 --json", 0,
              {R"({"time":"T","command":"send","op":"send","address":96,"cmd":32,"data":"0102","result":1})"}},
             {replies, "read 0x60 0x14", 4, {"h8cmd: the send-then-read call answered 0" + next}},
             {replies, "read 0x60 0x14 --json", 4,
              {R"({"time":"T","command":"read","op":"read","address":96,"cmd":20,"result":0,"length":0,"payload":"","error":"call-failed","message":"the send-then-read call answered 0)" + nextJson + R"("})",
               "h8cmd: the send-then-read call answered 0" + next}},
             {replies, "send 0x61 0x20", 4, {"h8cmd: the send-with-data call answered 0" + next}},
             {replies, "send 0x61 0x20 --json", 4,
              {R"({"time":"T","command":"send","op":"send","address":97,"cmd":32,"data":"","result":0,"error":"call-failed","message":"the send-with-data call answered 0)" + nextJson + R"("})",
               "h8cmd: the send-with-data call answered 0" + next}},
             {replies, "read 0x100 0x10", 2, Refused("address '0x100' is above 0xFF")},
             // --json or not, a bad command line prints its two lines and no JSON.
             {replies, "read 0x100 0x10 --json", 2, Refused("address '0x100' is above 0xFF")},
             {replies, "read 4294967296 0x10", 2, Refused("address '4294967296' is above 0xFF")},
             {replies, "send 0x60 0x20 0x01 0x1FF", 2, Refused("data byte '0x1FF' is above 0xFF")},
             {replies, "read sixty 0x10", 2, Refused("address 'sixty' is not a number")},
             {replies, "read 0060 0x10", 2,
              Refused("address '0060' has a leading zero: write 0x60 for hex 60, 60 for "
                      "decimal 60, or 0x30 for octal 060 (48)")},
             {replies, "read 0x60", 2, Refused("read needs ADDR and CMD")},
             {replies, "poke", 2, Refused("unknown command 'poke'")},
             {replies, "read 0x60 0x10 --fast", 2, Refused("unknown option '--fast'")},
             {replies, "read 0x60 0x10 --interval 10", 2, Refused("option --interval needs --repeat")},
             // An option that the verb would ignore: refused before anything runs.
             {replies, "--repeat 3 status", 2,
              Refused("status takes no --repeat (only send and read repeat a call)")},
             {replies, "--repeat 2 doctor", 2,
              Refused("doctor takes no --repeat (only send and read repeat a call)")},
             {replies, "--json serve", 2,
              Refused("serve takes no --json (its replies are JSON lines already)")},
             {replies, "-- --json status", 2, Refused("unknown command '--json'")},
             {replies, tooMany, 2, Refused("at most 253 data bytes, got 254")},
             // --version loads nothing: a missing library makes no difference.
             {"", "--version", 0, {"h8cmd " ZELH8W_VERSION}},
             {"", "--dll Z:\\nowhere\\ZELH8w.dll --version", 0, {"h8cmd " ZELH8W_VERSION}},
             {replies, "--dll Z:\\nowhere\\ZELH8w.dll status", 1, {"h8cmd: " + nowhere}},
             {replies, "--dll Z:\\nowhere\\ZELH8w.dll status --json", 1,
              {R"J({"time":"T","command":"status","op":"status","error":"no-library","message":")J" +
                   nowhereJson + "\"}",
               "h8cmd: " + nowhere}},
             // The bridge loads the library before it reads a line.
             {replies, "--dll Z:\\nowhere\\ZELH8w.dll serve", 1, {"h8cmd: " + nowhere}},
             {"open_fail=6", "status", 3, {"ZELH8w.dll: not loaded"}},
             {"open_fail=6", "status --json", 3,
              {R"({"time":"T","command":"status","op":"status","loaded":false,"error":"not-loaded"})"}},
             {"open_fail=6", "read 0x60 0x10", 3, {"h8cmd: " + notLoaded}},
             {"open_fail=6", "read 0x60 0x10 --json", 3,
              {R"({"time":"T","command":"read","op":"read","error":"not-loaded","message":"ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open"})",
               "h8cmd: " + notLoaded}}});

  // The lock's probe after a failed call gives back what it took: with handles kept here,
  // so that the names outlive h8cmd, both are free afterwards, not abandoned by it.
  HANDLE kept[] = {CreateMutexA(nullptr, FALSE, kLockName),
                   CreateMutexA(nullptr, FALSE, kGlobalLockName)};
  CheckRuns("h8cmd.exe", {{replies, "read 0x60 0x14 --repeat 2", 4, {}}});
  CHECK(LockFree());
  for (HANDLE handle : kept) CloseHandle(handle);

  // Each way of asking for help prints the same usage, on standard output, with exit 0.
  std::string help;
  SetScript("");
  CHECK_EQ(0, Run("\"" + ProgramFolder() + "h8cmd.exe\" --help", &help));
  const Lines usage = SplitLines(help);
  CHECK(!usage.empty() && usage[0] == "usage: h8cmd [options] status");
  CHECK(help.find("  serve") != std::string::npos);
  for (const char* ask : {"-h", "/?", "-?", "read 0x60 0x10 --help"})
    CheckRuns("h8cmd.exe", {{"", ask, 0, usage}});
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
  CHECK(SetDriverReady());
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
               "sent 2 data bytes"}},
             // Bytes of 0x80 and above are traced as such, and the sum that goes below
             // zero with all its 32 bits.
             {"", h8cmd + "send 0x60 0x10 0x80 0xff", 0,
              {open, "H8SendCommandWData: in the function",
               "H8SendCommandWData: past waitforsingobject and starting processing",
               "H8SendCommandWData: The read data is [80]",
               "H8SendCommandWData: The read data is [ff]",
               "H8SendCommandWData: The remaining check sum for the data is [ffffff71]",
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
  CHECK(SetDriverReady());
}

}  // namespace e2e
