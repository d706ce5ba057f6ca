// End to end: h8trace's command line, its quoting of the traced command's arguments, and
// --listen with other processes' trace lines.

#include <algorithm>

#include "harness.h"
#include "listener.h"

namespace e2e {

using namespace simctl;
using namespace proc;

// The helper role: debug texts of several lines each, one OutputDebugStringA per text,
// then three more lines: a listener that lost a line, or prints one more than it was
// told, ends on them at once, with lines that show it.
int DebugLines() {
  OutputDebugStringA("first line\nsecond line");
  OutputDebugStringA("third line\r\nfourth line\r\n");
  for (const char* text : {"fifth line", "sixth line", "seventh line"}) OutputDebugStringA(text);
  return 0;
}

// The helper role: each argument on a line of its own, in brackets; exits with their count.
int PrintArgs(int count, char** args) {
  for (int i = 0; i < count; ++i) std::printf("[%s]\n", args[i]);
  return count;
}

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

struct Quoting {
  const char* typed;  // the arguments as they stand on the command line
  Lines parsed;       // as the C run-time splits them, each in brackets
};

}  // namespace

// Each line is run twice: straight into the helper, which pins what the platform makes of
// it, and through h8trace, which must hand the helper the same arguments again.
void H8traceQuoting() {
  const Quoting table[] = {
      {R"(plain)", {"[plain]"}},
      {R"("two words" three)", {"[two words]", "[three]"}},
      {R"("")", {"[]"}},
      {R"("say \"hi\"")", {R"([say "hi"])"}},
      {R"(\"bare\")", {R"(["bare"])"}},
      {R"(\")", {R"(["])"}},
      {R"(trailing\)", {R"([trailing\])"}},
      {R"("C:\Program Files\\")", {R"([C:\Program Files\])"}},
      {R"("ends in two\\\\")", {R"([ends in two\\])"}},
      {R"(a\\b\c)", {R"([a\\b\c])"}},
      {R"(a\\\"b)", {R"([a\"b])"}},
      {R"("a\\\\\"b c")", {R"([a\\"b c])"}},
      {R"("x\\" "\\\\")", {R"([x\])", R"([\\])"}},
      {"\"tab\there\"", {"[tab\there]"}},
      {R"(-- --help /?)", {"[--]", "[--help]", "[/?]"}},
  };
  const std::string helper = Quoted(ProgramFolder() + "e2e.exe") + " print-args ";
  const std::string traced = Quoted(ProgramFolder() + "h8trace.exe") + " " + helper;
  for (const Quoting& row : table) {
    std::string direct, through;
    const DWORD directCode = Run(helper + row.typed, &direct);
    const DWORD throughCode = Run(traced + row.typed, &through);
    std::printf("quoting %s -> %lu, %lu\n", row.typed, directCode, throughCode);
    CheckLines(row.parsed, SplitLines(direct), (std::string("straight: ") + row.typed).c_str());
    CheckLines(row.parsed, SplitLines(through), (std::string("h8trace: ") + row.typed).c_str());
    CHECK_EQ(row.parsed.size(), directCode);
    CHECK_EQ(row.parsed.size(), throughCode);  // h8trace passes the exit code on
  }
}

void H8traceOptions() {
  std::string version;
  CHECK_EQ(0, Run(Quoted(ProgramFolder() + "h8cmd.exe") + " --version", &version));
  const std::string number = version.substr(version.find(' ') + 1, version.find_first_of("\r\n") -
                                                                        version.find(' ') - 1);
  const std::string usage = "usage: h8trace [--] COMMAND [ARGS...]";
  const std::string pointer = "h8trace: run 'h8trace --help' for the usage";
  struct Run_ {
    const char* arguments;
    DWORD exitCode;
    Lines output;  // the first lines of the output
  };
  const Run_ runs[] = {
      {"/?", 0, {usage}},
      {"-?", 0, {usage}},
      {"-h", 0, {usage}},
      {"--help", 0, {usage}},
      {"--version", 0, {"h8trace " + number}},
      {"--bogus", 2, {"h8trace: unknown option '--bogus'", pointer}},
      {"--help=yes", 2, {"h8trace: --help takes no value: '--help=yes'", pointer}},
      {"--listen --lines=x", 2,
       {"h8trace: --lines takes a whole number from 1 to 1000000, not 'x'", pointer}},
      {"--listen --seconds", 2, {"h8trace: --seconds needs a number", pointer}},
      {"--lines 3 e2e.exe", 2, {"h8trace: --lines and --seconds go with --listen", pointer}},
      {"--listen e2e.exe", 2, {"h8trace: --listen takes no COMMAND, but got 'e2e.exe'", pointer}},
      {"", 2, {"h8trace: give a COMMAND to run, or --listen", pointer}},
      {"-- --help", 1, {"h8trace: cannot start --help (error 2)"}},
      {"Z:\\nowhere\\x.exe", 1, {"h8trace: cannot start Z:\\nowhere\\x.exe (error 2)"}},
  };
  CHECK(!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos);
  for (const Run_& run : runs) {
    std::string output;
    const DWORD code = Run(Quoted(ProgramFolder() + "h8trace.exe") + " " + run.arguments, &output);
    std::printf("h8trace %s -> %lu\n", run.arguments, code);
    CHECK_EQ(run.exitCode, code);
    Lines lines = SplitLines(output);
    const bool exact = run.exitCode != 0;  // a bad argument: these two lines and no usage
    if (!exact && lines.size() > run.output.size()) lines.resize(run.output.size());
    CheckLines(run.output, lines, run.arguments);
  }
}

// The channel's section and its last-made event exist: writers can find the listener.
bool ListenerReady() {
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, "DBWIN_BUFFER");
  HANDLE dataReady = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_DATA_READY");
  for (HANDLE handle : {section, dataReady})
    if (handle) CloseHandle(handle);
  return section && dataReady;
}

Background::Background(const std::string& commandLine, DWORD timeoutMs)
    : thread([this, commandLine, timeoutMs] {
        exitCode = Run(commandLine, &output, timeoutMs);
        endedMs = NowMs();
      }) {}

// "08:15:44.123 [1234] text": the texts of each process id, in order.
std::map<std::string, Lines> TextsByProcess(const Lines& lines) {
  std::map<std::string, Lines> texts;
  for (const std::string& line : lines) {
    const std::size_t close = line.find("] ");
    const bool stamped = line.size() > 14 && line[2] == ':' && line[5] == ':' &&
                         line[8] == '.' && line.compare(12, 2, " [") == 0 &&
                         close != std::string::npos;
    if (stamped) texts[line.substr(14, close - 14)].push_back(line.substr(close + 2));
  }
  return texts;
}

// Two clients with the trace DLL, not attached to anything; the listener shows each one's
// lines, in order, under its own process id.
void H8traceListen() {
  CHECK(SetDriverReady());
  SetScript("reply.10=aabbcc");
  CHECK(!ListenerReady());
  const std::string h8trace = Quoted(ProgramFolder() + "h8trace.exe");
  const std::string h8cmd = Quoted(ProgramFolder() + "h8cmd.exe") + " --dll " +
                            Quoted(ProgramFolder() + "trace\\ZELH8w.dll") + " ";
  const char* open = "LM78OpenDevice: The LM78 device is open";
  const Lines sendLines = {open, "H8SendCommandWData: in the function",
                           "H8SendCommandWData: past waitforsingobject and starting processing",
                           "H8SendCommandWData: The read data is [1]",
                           "H8SendCommandWData: The read data is [2]",
                           "H8SendCommandWData: The remaining check sum for the data is [ed]"};
  const Lines readLines = {open, "SIOLM78ReadByte: Success for read from address [1076] data [64]"};

  Background listener(h8trace + " --listen --lines=" +
                      std::to_string(sendLines.size() + readLines.size()) + " --seconds 60");
  CHECK(WaitFor(ListenerReady, 20000));
  // A second viewer is told that the channel is taken.
  std::string second;
  CHECK_EQ(1, Run(h8trace + " --listen --seconds 1", &second));
  CHECK(second.find("DBWIN_BUFFER is already being read by another debug-output viewer") !=
        std::string::npos);
  {
    Background sender(h8cmd + "send 0x60 0x10 1 2");
    Background reader(h8cmd + "read 0x60 0x10");
    sender.thread.join();
    reader.thread.join();
    CHECK_EQ(0, sender.exitCode);
    CHECK_EQ(0, reader.exitCode);
  }
  listener.thread.join();
  CHECK_EQ(0, listener.exitCode);
  CHECK(EndedByLines(listener.output, sendLines.size() + readLines.size()));

  const Lines lines = SplitLines(listener.output);
  const auto texts = TextsByProcess(lines);
  CHECK_EQ(2, texts.size());
  bool sent = false, read = false;
  for (const auto& [pid, ofOne] : texts) {
    CHECK(pid.find_first_not_of("0123456789") == std::string::npos &&
          std::stoul(pid) != GetCurrentProcessId());
    sent = sent || ofOne == sendLines;
    read = read || ofOne == readLines;
  }
  CHECK(sent && read);
  bool local = false, global = false;
  for (const std::string& line : lines) {
    local = local || line == "h8trace: listening on DBWIN_BUFFER (programs of this session)";
    global = global || line.rfind("h8trace: listening on Global\\DBWIN_BUFFER", 0) == 0 ||
             line.rfind("h8trace: cannot open Global\\DBWIN_BUFFER", 0) == 0 ||
             line.rfind("h8trace: Global\\DBWIN_BUFFER is", 0) == 0;
  }
  CHECK(local && global);
  if (!local || !global || !sent || !read) PrintLines("the listener said", lines);
  CHECK(!ListenerReady());
}

}  // namespace e2e

namespace e2e {

// A debug text of several lines shows each line, in both modes; --lines N ends the
// listener after N lines, at the end of a text and within one, well before its --seconds:
// one that waited for more would end only then, and fail here within seconds.
void H8traceLines() {
  const std::string h8trace = Quoted(ProgramFolder() + "h8trace.exe");
  const std::string helper = Quoted(ProgramFolder() + "e2e.exe") + " debug-lines";
  const Lines all = {"first line", "second line", "third line", "fourth line",
                     "fifth line", "sixth line", "seventh line"};
  std::string output;
  CHECK_EQ(0, Run(h8trace + " " + helper, &output));
  CheckLines(all, SplitLines(output), "h8trace COMMAND, texts of two lines each");

  constexpr unsigned kSeconds = 8;
  for (std::size_t lines : {4, 3}) {
    CHECK(!ListenerReady());
    const std::uint64_t start = NowMs();
    Background listener(h8trace + " --listen --lines " + std::to_string(lines) + " --seconds " +
                        std::to_string(kSeconds));
    CHECK(WaitFor(ListenerReady, 10000));
    // Timed by the listener's own end: the helper's later texts may each wait up to 10 s
    // in OutputDebugStringA for a listener that has just gone.
    CHECK_EQ(0, Run(helper, &output));
    listener.thread.join();
    const std::uint64_t took = listener.endedMs - start;
    std::printf("h8trace --listen --lines %zu: ended after %llu ms\n", lines,
                static_cast<unsigned long long>(took));
    CHECK_EQ(0, listener.exitCode);
    CHECK(took < kSeconds * 1000);  // by its count, not its time
    CHECK(EndedByLines(listener.output, lines));
    const auto texts = TextsByProcess(SplitLines(listener.output));
    const Lines first(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(lines));
    const bool shown = texts.size() == 1 && texts.begin()->second == first;
    CHECK(shown);
    if (!shown) PrintLines("the listener said", SplitLines(listener.output));
  }
  CHECK(!ListenerReady());

  // With no writer, --seconds alone ends it, within a few seconds of its time, and it says
  // so; one that ignored its end is stopped at the limit here.
  constexpr unsigned kAlone = 2;
  const std::uint64_t start = NowMs();
  output.clear();
  const DWORD code =
      RunWithin(h8trace + " --listen --seconds " + std::to_string(kAlone), &output, 10000);
  const std::uint64_t took = NowMs() - start;
  std::printf("h8trace --listen --seconds %u: ended after %llu ms\n", kAlone,
              static_cast<unsigned long long>(took));
  CHECK_EQ(0, code);
  CHECK(took >= kAlone * 1000 - 50);
  const bool said = Contains(SplitLines(output), "h8trace: stopped at --seconds 2, after 0 lines");
  CHECK(said);
  if (!said) PrintLines("the listener said", SplitLines(output));
  CHECK(!ListenerReady());
}

// Runs a command line and ends it when it outlives `limitMs`: its exit code, or 0xDEAD
// when it had to be ended (proc::Run waits for the output's end, which a program that
// hangs never gives). Its output must fit the pipe's buffer.
DWORD RunWithin(const std::string& commandLine, std::string* output, DWORD limitMs) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 16)) return 0xDEAD;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  std::string line = commandLine;
  const bool started =
      CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  CloseHandle(writeEnd);
  DWORD code = 0xDEAD;
  if (started) {
    CloseHandle(info.hThread);
    if (WaitForSingleObject(info.hProcess, limitMs) == WAIT_OBJECT_0) {
      GetExitCodeProcess(info.hProcess, &code);
    } else {
      std::printf("FAIL: %s did not end within %lu ms: ended here\n", commandLine.c_str(), limitMs);
      Kill(info.hProcess);
      info.hProcess = nullptr;
    }
    if (info.hProcess) CloseHandle(info.hProcess);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
      output->append(chunk, got);
  }
  CloseHandle(readEnd);
  return code;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A listener told to stop after `lines` lines says that it did; one that ran out its
// --seconds says that instead, and the case that waited on it then fails.
bool EndedByLines(const std::string& output, std::size_t lines) {
  const Lines said = SplitLines(output);
  const bool byLines = Contains(said, "h8trace: stopped after --lines " + std::to_string(lines));
  if (!byLines) PrintLines("the listener did not end by its --lines; it said", said);
  return byLines;
}

}  // namespace e2e

#ifdef ZELH8W_TWIN_CASES
namespace e2e {

// h8trace asked to run a 64-bit program: it says that it cannot see its lines and what to
// do instead, exits 1, and the program never runs (it would print its arguments).
void H8traceSixtyFourBit() {
  const std::string program = ProgramFolder() + "e2e_twin.exe";
  std::string output;
  const DWORD code = Run(Quoted(ProgramFolder() + "..\\h8trace.exe") + " " + Quoted(program) +
                             " print-args ran",
                         &output, 20000);
  std::printf("h8trace on a 64-bit program -> %lu\n", code);
  CHECK_EQ(1, code);
  CheckLines({"h8trace: " + program + " is a 64-bit program: h8trace cannot see its lines (its "
              "ZELH8w.dll is the 64-bit twin, whose 32-bit helper writes them); instead put "
              "the trace flavour's ZELH8w.dll (trace\\ZELH8w.dll of the release) into the "
              "twin's ZELH8w32 folder, and run h8trace --listen while the program runs"},
             SplitLines(output), "h8trace on a 64-bit program");
}

}  // namespace e2e
#endif
