// End to end: the programs from a folder named outside the ANSI code page.
#include <algorithm>
#include <thread>
#include <utility>

#include "foreign_folder.h"
#include "harness.h"
#include "line_pipe.h"
#include "listener.h"
#include "shared/module_path.h"
#include "wide_processes.h"

namespace e2e {

using namespace proc;
using simctl::SetDriverReady;
using simctl::SetScript;

namespace {

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

const char kAnsiText[] = "caf\xE9 cr\xE8me";

// What every case from the folder needs: the tools, the library and the trace build, each
// beside the stand-in i2cW.dll.
const std::vector<std::string> kRelease = {"h8cmd.exe",        "h8trace.exe",
                                           "ZELH8w.dll",       "i2cW.dll",
                                           "trace\\ZELH8w.dll", "trace\\i2cW.dll"};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

struct Outcome {
  DWORD exitCode;
  Lines lines;
};

// Runs `commandLine` with `folder` as its current folder.
Outcome RunIn(const std::string& folder, const std::string& commandLine) {
  std::string output;
  const DWORD code = RunW(Wide(commandLine), &output, 120000, Wide(folder));
  std::printf("%s -> %lu\n", commandLine.c_str(), code);
  return {code, SplitLines(output)};
}

void CheckOutcome(const Outcome& expected, const Outcome& got, const std::string& what) {
  CHECK_EQ(expected.exitCode, got.exitCode);
  CheckLines(expected.lines, got.lines, what.c_str());
}

// The text after "HH:MM:SS.mmm [PID] " of each stamped line.
Lines Unstamped(const Lines& lines) {
  Lines texts;
  for (const std::string& line : lines) {
    const std::size_t close = line.find("] ");
    if (line.size() > 14 && line.compare(12, 2, " [") == 0 && close != std::string::npos)
      texts.push_back(line.substr(close + 2));
  }
  return texts;
}

}  // namespace

// The fixture itself: a program copied in runs from there, a file lands in its subfolder,
// and nothing is left afterwards.
void ForeignFolderFixture() {
  std::string path;
  {
    ForeignFolder folder({"e2e.exe", "trace\\ZELH8w.dll"});
    CHECK(folder.Ok());
    path = folder.Path();
    std::printf("folder: %s\n", path.c_str());
    CHECK(path.find(kForeignName) != std::string::npos && path.back() == '\\');
    CHECK(Exists(path + "trace\\ZELH8w.dll"));
    std::string output;
    CHECK_EQ(2, Run("\"" + path + "e2e.exe\" print-args one two", &output));
    CheckLines({"[one]", "[two]"}, SplitLines(output), "print-args from the folder");
  }
  CHECK(!path.empty() && !Exists(path));
}

// Where h8cmd looks for what ZELH8w.dll imports: the folder of that ZELH8w.dll (not
// h8cmd's), then the system folders and PATH, from any working folder. That the working
// folder's own i2cW.dll is never taken shows on Windows alone: Wine still searches it after
// SetDllDirectoryW(L"").
void H8cmdDllSearch() {
  ForeignFolder folder({"h8cmd.exe", "trace\\ZELH8w.dll", "trace\\i2cW.dll"});
  CHECK(folder.Ok());
  ForeignFolder withI2c({"i2cW.dll"}, folder.Path());
  CHECK(withI2c.Ok());
  CHECK(SetDriverReady());
  SetScript("reply.10=aabbcc");
  const std::string command = Quoted(folder.Path() + "h8cmd.exe") + " --dll " +
                              Quoted(folder.Path() + "trace\\ZELH8w.dll") + " status";
  for (const std::string& workingFolder : {folder.Path(), withI2c.Path(), std::string("C:\\")})
    CheckOutcome({0, {"ZELH8w.dll: loaded"}}, RunIn(workingFolder, command),
                 "from " + workingFolder);
}

// h8cmd from the folder: the doctor finds everything and shows the folder as it is named;
// paths given on the command line, relative or full, arrive whole; the calls and the
// bridge work there.
void ToolsInForeignFolder() {
  ForeignFolder folder(kRelease);
  CHECK(folder.Ok());
  const std::string& f = folder.Path();
  const std::string h8cmd = Quoted(f + "h8cmd.exe");
  CHECK(SetDriverReady());
  SetScript("reply.10=aabbcc");

  const Outcome doctor = RunIn(f, h8cmd + " doctor");
  constexpr std::size_t kLines = 10;  // one per check of a 32-bit DLL
  CHECK_EQ(0, doctor.exitCode);
  CHECK_EQ(kLines, doctor.lines.size());
  for (const std::string& line : doctor.lines) CHECK(line.rfind("ok      ", 0) == 0);
  const std::string library = "ok      library: ZELH8w.dll found (" + f + "ZELH8w.dll, version ";
  CHECK(doctor.lines.size() == kLines && doctor.lines[0].rfind(library, 0) == 0);
  CHECK(doctor.lines.size() == kLines &&
        doctor.lines[1] == "ok      i2cW.dll: i2cW.dll found beside ZELH8w.dll (" + f + "i2cW.dll)");
  if (doctor.exitCode != 0 || doctor.lines.size() != kLines) PrintLines("doctor said", doctor.lines);

  const std::string missing = f + "nowhere\\ZELH8w.dll";
  const std::vector<std::pair<std::string, Outcome>> runs = {
      {h8cmd + " status", {0, {"ZELH8w.dll: loaded"}}},
      {h8cmd + " read 0x60 0x10", {0, {"aa bb cc (3 bytes)"}}},
      {h8cmd + " send 0x60 0x20 1 2", {0, {"sent 2 data bytes"}}},
      // Relative to the current folder, which is the foreign one.
      {h8cmd + " --dll trace\\ZELH8w.dll status", {0, {"ZELH8w.dll: loaded"}}},
      {h8cmd + " --dll " + Quoted(f + "trace\\ZELH8w.dll") + " read 0x60 0x10",
       {0, {"aa bb cc (3 bytes)"}}},
      {h8cmd + " --dll " + Quoted(missing) + " status",
       {1,
        {"h8cmd: cannot load " + missing + " (error 126): ZELH8w.dll not found; put ZELH8w.dll "
         "beside h8cmd.exe, or name it with --dll PATH; run h8cmd doctor --dll \"" + missing +
         "\" for every check"}}},
  };
  for (const auto& [commandLine, expected] : runs)
    CheckOutcome(expected, RunIn(f, commandLine), commandLine);
  const Outcome notThere = RunIn(f, h8cmd + " --dll " + Quoted(missing) + " doctor");
  CHECK_EQ(5, notThere.exitCode);
  CHECK(!notThere.lines.empty() &&
        notThere.lines[0] == "failed  library: ZELH8w.dll not found (" + missing +
                                 "); hint: put ZELH8w.dll beside h8cmd.exe, or name it with "
                                 "--dll PATH; a missing DLL gives error 126");

  linepipe::Child bridge;
  CHECK(linepipe::Start(h8cmd + " serve", &bridge));
  std::string reply;
  CHECK(linepipe::Ask(&bridge, R"({"op":"read","address":96,"command":16})", &reply));
  const char* read = R"({"ok":true,"data":[170,187,204],"length":3,"payload":"aabbcc"})";
  CHECK(reply == read);
  if (reply != read) std::printf("serve said: %s\n", reply.c_str());
  CHECK_EQ(0, linepipe::Stop(&bridge));
}

// h8trace from the folder: the command it runs (a path there, with a path argument) and the
// lines it listens to.
void H8traceInForeignFolder() {
  ForeignFolder folder(kRelease);
  CHECK(folder.Ok());
  const std::string& f = folder.Path();
  const std::string h8trace = Quoted(f + "h8trace.exe");
  const std::string traced =
      Quoted(f + "h8cmd.exe") + " --dll " + Quoted(f + "trace\\ZELH8w.dll") + " send 0x60 0x10 1 2";
  CHECK(SetDriverReady());
  SetScript("");
  const Lines sendLines = {"LM78OpenDevice: The LM78 device is open",
                           "H8SendCommandWData: in the function",
                           "H8SendCommandWData: past waitforsingobject and starting processing",
                           "H8SendCommandWData: The read data is [1]",
                           "H8SendCommandWData: The read data is [2]",
                           "H8SendCommandWData: The remaining check sum for the data is [ed]"};
  Lines run = sendLines;
  run.push_back("sent 2 data bytes");
  CheckOutcome({0, run}, RunIn(f, h8trace + " " + traced), "h8trace COMMAND from the folder");

  std::string heard;
  DWORD listenCode = 0xDEAD;
  std::thread listener([&] {
    listenCode = RunW(Wide(h8trace + " --listen --lines=" + std::to_string(sendLines.size()) +
                           " --seconds 20"),
                      &heard);
  });
  CHECK(WaitFor(ListenerReady, 20000));
  CheckOutcome({0, {"sent 2 data bytes"}}, RunIn(f, traced), "a traced client, listened to");
  listener.join();
  CHECK_EQ(0, listenCode);
  CHECK(EndedByLines(heard, sendLines.size()));
  CheckLines(sendLines, Unstamped(SplitLines(heard)), "h8trace --listen from the folder");
}

// The helper role: one debug text with a letter outside ASCII, in the ANSI code page, as
// the DLL's trace points write theirs.
int DebugText() {
  OutputDebugStringA(kAnsiText);
  return 0;
}

// h8trace shows a writer's ANSI text in UTF-8, run and listening alike.
void H8traceAnsiText() {
  // The prefixes here use code page 1252, where 0xE9 is U+00E9.
  CHECK_EQ(1252, GetACP());
  const Lines expected = {"caf\xC3\xA9 cr\xC3\xA8me"};
  const std::string h8trace = Quoted(ProgramFolder() + "h8trace.exe");
  const std::string writer = Quoted(ProgramFolder() + "e2e.exe") + " debug-text";
  CheckOutcome({0, expected}, RunIn(ProgramFolder(), h8trace + " " + writer), "h8trace COMMAND");

  std::string heard;
  DWORD listenCode = 0xDEAD;
  std::thread listener(
      [&] { listenCode = Run(h8trace + " --listen --lines=1 --seconds 20", &heard); });
  CHECK(WaitFor(ListenerReady, 20000));
  CHECK_EQ(0, Run(writer, nullptr));
  listener.join();
  CHECK_EQ(0, listenCode);
  CHECK(EndedByLines(heard, 1));
  CheckLines(expected, Unstamped(SplitLines(heard)), "h8trace --listen");
}

// The path of a file beside this program, the way the twin finds its helper and the
// helper and h8cmd their DLL: whole when it just fits its room; refused, with nothing
// written past the room, when one character short or when the program's own path is cut.
void PathBesideModule() {
  const wchar_t name[] = L"ZELH8w32\\ZELH8w32host.exe";
  const std::wstring expected = Wide(ProgramFolder()) + name;
  wchar_t own[MAX_PATH + 1];
  const DWORD ownSize = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
  const DWORD fits = static_cast<DWORD>(expected.size() + 1);
  const struct {
    DWORD room;
    bool ok;
  } cases[] = {{fits, true}, {fits + 40, true}, {fits - 1, false}, {ownSize, false}, {0, false}};
  CHECK(ownSize > 0 && ownSize < fits - 1);
  for (const auto& c : cases) {
    std::wstring buffer(fits + 64, L'#');
    const bool ok = zelh8w::PathBesideThisModule(name, &buffer[0], c.room);
    std::printf("room %lu: %s\n", c.room, ok ? "fits" : "refused");
    CHECK_EQ(c.ok, ok);
    if (ok) CHECK(buffer.substr(0, fits) == expected + L'\0');
    CHECK(buffer.find_first_not_of(L'#', std::min(c.room, fits)) == std::wstring::npos);
  }
}

}  // namespace e2e
