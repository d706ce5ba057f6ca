// End to end: h8cmd doctor in each broken set-up that the stand-ins can make. In each,
// the first line that is not `ok` must name the cause, with its hint, and the exit code
// must say whether anything failed.
#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "foreign_folder.h"
#include "harness.h"
#include "wide_processes.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

constexpr DWORD kExitCheckFailed = 5;
constexpr std::size_t kChecks = 10;
constexpr std::uint32_t kStatusIoDeviceError = 0xC0000185u;

struct DoctorRun {
  DWORD exitCode;
  Lines lines;
};

// The doctor of `folder`, run in `workingFolder` (by default this program's own).
DoctorRun Doctor(const std::string& folder, const std::string& options = "",
                 const std::string& workingFolder = "") {
  DoctorRun run;
  std::string output;
  run.exitCode = RunW(Wide("\"" + folder + "h8cmd.exe\" doctor " + options), &output, 120000,
                      Wide(workingFolder));
  run.lines = SplitLines(output);
  return run;
}

const std::string* FirstNotOk(const Lines& lines) {
  for (const std::string& line : lines)
    if (line.rfind("ok ", 0) != 0) return &line;
  return nullptr;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A line that is not ok, as the doctor must print it: in the text output
// "VERDICT CHECK: HEADLINE (DETAIL); hint: HINT", in --json the same fields.
struct NotOk {
  std::string verdict;  // "warning" or "failed"
  std::string check;
  std::string headline;
  std::string hint;
  std::string detail = "";  // the start of the detail; "" to leave it unchecked
};

const std::string kNoTwinFolderHint =
    "copy the folder x64\\ZELH8w32 of the release, with all it holds, beside the twin: "
    "without it every call of the twin answers 0 (last error 0x2A380001)";
// The i2cW.dll line of a twin whose ZELH8w32 folder (its path given) lacks i2cW.dll.
NotOk NoTwinI2c(const std::string& folder) {
  return {"failed", "i2cW.dll", "i2cW.dll not found",
          "the 32-bit ZELH8w.dll imports i2cW.dll by name and cannot load without it, so every "
          "call of the twin answers 0 (last error 0x2A380002); copy the 32-bit i2cW.dll into "
          "the ZELH8w32 folder",
          "not in " + folder + ", the system folders, then PATH as h8cmd has it (the twin's "
          "helper has the PATH of the program that loads the twin)"};
}
// A line that needs the 32-bit DLL, after the line `failed` found none in `folder`.
NotOk SkippedAfter(const std::string& check, const std::string& headline,
                   const std::string& failed, const std::string& folder) {
  return {"warning", check, headline, "fix what the " + failed + " line says first (see above)",
          "there is no 32-bit ZELH8w.dll to look at in " + folder + ")"};
}
const std::string kRestart =
    "restart every program that uses ZELH8w.dll: its load state is fixed when it loads";

bool SameLine(const NotOk& e, const std::string& line) {
  std::string start = e.verdict;
  start.resize(8, ' ');
  start += e.check + ": " + e.headline + " (" + e.detail;
  const std::string end = "; hint: " + e.hint;
  return line.rfind(start, 0) == 0 && line.size() >= start.size() + end.size() &&
         line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// The checks of a --json object written as the text output's lines, so that both are held
// to the same lines; a check without a field of the text form gives a line without it.
Lines JsonAsText(const Lines& output) {
  const nlohmann::json object =
      nlohmann::json::parse(output.size() == 1 ? output[0] : "", nullptr, false);
  if (!object.is_object() || !object.contains("checks") || !object["checks"].is_array())
    return {"(not a doctor's JSON object)"};
  Lines lines;
  for (const auto& check : object["checks"]) {
    std::string line = check.value("result", "?");
    line.resize(8, ' ');
    line += check.value("check", "?") + ": " + check.value("message", "?");
    if (!check.value("detail", "").empty()) line += " (" + check.value("detail", "") + ")";
    if (check.contains("hint")) line += "; hint: " + check.value("hint", "");
    lines.push_back(line);
  }
  return lines;
}

// Every line that is not ok is one of `expected`, in order, with its hint; an ok line has none.
bool SameNotOk(const Lines& lines, const std::vector<NotOk>& expected, std::size_t checks) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (line.rfind("ok ", 0) == 0) {
      if (Contains(line, "; hint: ")) return false;
    } else if (next >= expected.size() || !SameLine(expected[next++], line)) {
      return false;
    }
  }
  return lines.size() == checks && next == expected.size();
}

// Runs the doctor with text and with --json output: both give the exit code and the
// expected lines that are not ok.
void CheckDoctor(const char* setUp, const std::string& folder, const std::string& options,
                 DWORD exitCode, const std::vector<NotOk>& expected,
                 std::size_t checks = kChecks) {
  const DoctorRun text = Doctor(folder, options);
  const DoctorRun json = Doctor(folder, options + " --json");
  std::printf("doctor, %s -> %lu, --json -> %lu\n", setUp, text.exitCode, json.exitCode);
  CHECK_EQ(exitCode, text.exitCode);
  CHECK_EQ(exitCode, json.exitCode);
  const Lines fromJson = JsonAsText(json.lines);
  for (const Lines* lines : {&text.lines, &fromJson}) {
    const bool same = SameNotOk(*lines, expected, checks);
    CHECK(same);
    if (!same) PrintLines(lines == &fromJson ? "doctor --json said" : "doctor said", *lines);
  }
}

bool CopyInto(const std::string& folder, const char* file) {
  return CopyFileA((ProgramFolder() + file).c_str(), (folder + file).c_str(), FALSE) != 0;
}

// "MZ", the offset of the PE header at 0x3C, then "PE\0\0" and the machine 0x8664.
bool WritePe64Header(const std::string& path) {
  unsigned char image[512] = {'M', 'Z'};
  image[0x3C] = 0x80;
  const unsigned char pe[] = {'P', 'E', 0, 0, 0x64, 0x86};
  std::memcpy(image + 0x80, pe, sizeof pe);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(image, 1, sizeof image, file) == sizeof image;
  return std::fclose(file) == 0 && written;
}

DWORD WINAPI TakeLockAndEnd(void*) {
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  WaitForSingleObject(lock, INFINITE);
  CloseHandle(lock);  // still owned: the ownership ends with the thread
  return 0;
}

}  // namespace

void Doctor() {
  const std::string here = ProgramFolder();
  CHECK(SetDriverReady());
  SetScript("");

  const DoctorRun well = Doctor(here);
  std::printf("doctor, all well -> %lu\n", well.exitCode);
  CHECK_EQ(0, well.exitCode);
  CHECK_EQ(kChecks, well.lines.size());
  CHECK(FirstNotOk(well.lines) == nullptr);
  if (FirstNotOk(well.lines)) PrintLines("doctor said", well.lines);
  const DoctorRun json = Doctor(here, "--json");
  CHECK_EQ(0, json.exitCode);
  CHECK_EQ(1, json.lines.size());
  if (json.lines.size() == 1) {
    const std::string& object = json.lines[0];
    CHECK(Contains(object, "\"time\":\"20") && Contains(object, "\"command\":\"doctor\",\"op\":\"doctor\""));
    CHECK(Contains(object, "{\"check\":\"library\",\"result\":\"ok\""));
    CHECK(Contains(object, "{\"check\":\"session\",\"result\":\"ok\""));
    CHECK(Contains(object, "],\"result\":\"ok\"}") && !Contains(object, "\"error\""));
  }

  // A copy of h8cmd.exe and ZELH8w.dll without i2cW.dll: the import is named as missing,
  // and so is the cause of the load's error 126.
  const std::string bare = here + "doctor-no-i2cw\\";
  CreateDirectoryA(bare.c_str(), nullptr);
  CHECK(CopyInto(bare, "h8cmd.exe") && CopyInto(bare, "ZELH8w.dll"));
  DeleteFileA((bare + "i2cW.dll").c_str());
  CheckDoctor("no i2cW.dll", bare, "", kExitCheckFailed,
              {{"failed", "i2cW.dll", "i2cW.dll not found",
                "ZELH8w.dll imports i2cW.dll by name and cannot load without it (error 126, "
                "the same error as for a missing ZELH8w.dll); copy the 32-bit i2cW.dll beside "
                "ZELH8w.dll"},
               {"failed", "load state", "ZELH8w.dll cannot be loaded",
                "copy the 32-bit i2cW.dll beside ZELH8w.dll", "error 126"}});
  const DoctorRun noI2c = Doctor(bare);
  CHECK(noI2c.lines.size() > 3 && Contains(noI2c.lines[3], "its import i2cW.dll is missing"));
  // A verb whose load failed says what the doctor says of it, and where to go on.
  std::string said;
  CHECK_EQ(1, Run("\"" + bare + "h8cmd.exe\" status", &said));
  CheckLines({"h8cmd: cannot load " + bare + "ZELH8w.dll (error 126): its import i2cW.dll is "
              "missing; copy the 32-bit i2cW.dll beside ZELH8w.dll; run h8cmd doctor for every "
              "check"},
             SplitLines(said), "status without i2cW.dll");

  // Run in a folder that holds another ZELH8w.dll, the doctor says which one it judges.
  const DoctorRun elsewhere = Doctor(here, "", bare);
  CHECK_EQ(0, elsewhere.exitCode);
  const bool named = SameNotOk(
      elsewhere.lines,
      {{"warning", "library", "the working folder holds another ZELH8w.dll",
        "a program started here may load that one: to judge it, run h8cmd doctor --dll \"" +
            bare + "ZELH8w.dll\"",
        "judged: " + here + "ZELH8w.dll; not judged: " + bare + "ZELH8w.dll"}},
      kChecks + 1);
  CHECK(named);
  if (!named) PrintLines("doctor in another DLL's folder said", elsewhere.lines);

  // A 64-bit DLL under the name: the first bytes of a PE32+ header are all the doctor and
  // the loader need to tell.
  const std::string wide = here + "doctor-64-bit\\";
  CreateDirectoryA(wide.c_str(), nullptr);
  CHECK(CopyInto(wide, "h8cmd.exe") && CopyInto(wide, "i2cW.dll"));
  CHECK(WritePe64Header(wide + "ZELH8w.dll"));
  // It is taken for the twin, whose folder ZELH8w32 is missing.
  CheckDoctor("a 64-bit ZELH8w.dll", wide, "", kExitCheckFailed,
              {{"failed", "helper", "the ZELH8w32 folder is missing beside the twin",
                kNoTwinFolderHint, wide + "ZELH8w32\\"},
               SkippedAfter("i2cW.dll", "i2cW.dll check skipped", "helper", wide + "ZELH8w32\\"),
               SkippedAfter("load state", "load state skipped", "helper", wide + "ZELH8w32\\")},
              kChecks + 1);
  CheckDoctor("no ZELH8w.dll", here, "--dll Z:\\nowhere\\ZELH8w.dll", kExitCheckFailed,
              {{"failed", "library", "ZELH8w.dll not found",
                "put ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH; a missing DLL "
                "gives error 126",
                "Z:\\nowhere\\ZELH8w.dll"},
               SkippedAfter("i2cW.dll", "i2cW.dll check skipped", "library", "Z:\\nowhere\\"),
               SkippedAfter("load state", "load state skipped", "library", "Z:\\nowhere\\")});

  CHECK(StopDriver());
  CheckDoctor("no driver", here, "", kExitCheckFailed,
              {{"failed", "device", "\\\\.\\LM78 does not open",
                "the port-access driver is not installed or not started: install or start it "
                "(security software may have quarantined it, as an unsigned port-access "
                "driver), then restart every program that uses ZELH8w.dll",
                "error 2"},
               {"failed", "load state", "H8DLL_loaded answers 0",
                "fix the device first (see above), then " + kRestart,
                "the library could not open \\\\.\\LM78 either"},
               {"warning", "status read", "status read skipped",
                "fix the device first (see above)", "\\\\.\\LM78 did not open"}});
  CHECK(StartDriver());

  // The simulated controller refuses every I2C_Open: the device is fine, so the load
  // state's line blames the I2C channel.
  SetScript("open_fail=6");
  CheckDoctor("I2C_Open failing", here, "", kExitCheckFailed,
              {{"failed", "load state", "H8DLL_loaded answers 0",
                "the I2C access library could not open its channel: check its own "
                "installation and the bus (diagnostic\\ZELH8w.dll under h8trace shows the "
                "attempts); then " + kRestart,
                "\\\\.\\LM78 opens, so I2C_Open"}});
  SetScript("");

  CHECK(ConfigureDriver(0x40, 0x40, 0, kStatusIoDeviceError, LM78SIM_NEVER));
  const DoctorRun refusedJson = Doctor(here, "--json");
  CheckDoctor("driver refusing reads", here, "", kExitCheckFailed,
              {{"failed", "status read", "the driver refuses reads",
                "\\\\.\\LM78 opens but fails its read request, and every read of ZELH8w.dll "
                "then waits 40 s for a controller it cannot see: restart or reinstall the "
                "driver; security software may block its port access",
                "error "}});
  CHECK(SetDriverReady());
  CHECK(refusedJson.lines.size() == 1 &&
        Contains(refusedJson.lines[0], "\"result\":\"failed\",\"error\":\"check-failed\","
                                       "\"message\":\"status read: the driver refuses reads\""));

  // Held by this process is held by another one for the doctor.
  const NotOk kSkippedWithoutLock = {"warning", "status read", "status read skipped",
                                     "run the doctor again when the lock is free"};
  const NotOk heldLock = {"warning", "lock", "the lock is held by another process",
                          "a transaction in progress, or a program that keeps the mutex: then "
                          "every send waits for ever and every read gives up after 10 s; end "
                          "that program",
                          "ZELH8_Command_Process exists and is owned right now"};
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(lock, 0));
  const DoctorRun heldJson = Doctor(here, "--json");
  CheckDoctor("lock held", here, "", 0,
              {heldLock, kSkippedWithoutLock});
  ReleaseMutex(lock);
  CHECK(heldJson.lines.size() == 1 && Contains(heldJson.lines[0], "],\"result\":\"warning\"}"));

  // Abandoned: the owning thread ended while this process keeps the mutex alive. Each
  // run gives it back, so it is abandoned anew before each.
  for (const char* output : {"", "--json"}) {
    HANDLE thread = CreateThread(nullptr, 0, TakeLockAndEnd, nullptr, 0, nullptr);
    CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    const DoctorRun abandoned = Doctor(here, output);
    CHECK_EQ(0, abandoned.exitCode);
    const std::string expected =
        *output ? "{\"check\":\"lock\",\"result\":\"warning\",\"message\":\"the lock was "
                  "abandoned\",\"detail\":\"ZELH8_Command_Process exists; a process died while "
                  "holding it; Global\\\\ZELH8_Command_Process: no process had it open, the "
                  "doctor made it\",\"hint\":\"the doctor took it and gives it back, as the next "
                  "call would; find out why that program died\"}"
                : "warning lock: the lock was abandoned (ZELH8_Command_Process exists; a process "
                  "died while holding it; Global\\ZELH8_Command_Process: no process had it "
                  "open, the doctor made it); hint: the doctor took it and gives it back, as the "
                  "next call would; find out why that program died";
    const bool seen = *output ? abandoned.lines.size() == 1 && Contains(abandoned.lines[0], expected)
                              : abandoned.lines.size() == kChecks && abandoned.lines[4] == expected &&
                                    FirstNotOk(abandoned.lines) == &abandoned.lines[4];
    CHECK(seen);
    if (!seen) PrintLines("doctor said", abandoned.lines);
  }
  const DoctorRun after = Doctor(here);  // the probe gave it back
  CHECK(after.lines.size() > 4 && after.lines[4].rfind("ok      lock: the lock is free", 0) == 0);
  CloseHandle(lock);

  // The global name alone held, as by a program of another session: the line says which.
  HANDLE global = CreateMutexA(nullptr, FALSE, kGlobalLockName);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(global, 0));
  CheckDoctor("global name held", here, "", 0,
              {{"warning", "lock", "the lock's global name is held by another process",
                "a transaction in progress in this or another session (a service, another "
                "user), or a program that keeps the mutex: then every send waits for ever and "
                "every read gives up after 10 s; end that program",
                "ZELH8_Command_Process: no process had it open, the doctor made it; "
                "Global\\ZELH8_Command_Process exists and is owned right now"},
               kSkippedWithoutLock});
  ReleaseMutex(global);
  CloseHandle(global);

  // An event under the global name: the library goes on with the session's name alone,
  // and so does the status read.
  HANDLE globalSquatter = CreateEventA(nullptr, TRUE, FALSE, kGlobalLockName);
  CheckDoctor("an event under the global name", here, "", 0,
              {{"warning", "lock", "the lock's global name cannot be opened",
                "ZELH8w.dll then goes on with ZELH8_Command_Process alone, so programs of "
                "other sessions (services, other users) do not keep off the bus while this one "
                "is on it: end the program that made the object under the global name",
                "ZELH8_Command_Process: no process had it open, the doctor made it; "
                "Global\\ZELH8_Command_Process: error 6"}});
  CloseHandle(globalSquatter);

  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kLockName);
  CheckDoctor("an event under the lock's name", here, "", kExitCheckFailed,
              {{"failed", "lock", "the lock's name is taken by another kind of object",
                "every call of ZELH8w.dll answers 0 while that object exists: end the program "
                "that made it (the name is per session)",
                "ZELH8_Command_Process is not a mutex (error 6"},
               kSkippedWithoutLock});
  CloseHandle(squatter);
}

namespace {

// The version in the fixed part of a version resource, read as the doctor does, raised by
// one in its second number: the file of another release.
bool RaiseVersion(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<unsigned char> bytes(GetFileSize(file, nullptr));
  DWORD done = 0;
  bool ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
            done == bytes.size();
  const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
  auto at = std::search(bytes.begin(), bytes.end(), signature, signature + 4);
  ok = ok && at != bytes.end() && at + 12 <= bytes.end();
  if (ok) {
    ++at[8];  // the low byte of the second number of dwFileVersionMS
    ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
         done == bytes.size();
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

// The doctor pointed at the 64-bit twin in each layout a user gets wrong, and run beside
// it, in a folder named outside the ANSI code page.
void TwinDoctor() {
  CHECK(SetDriverReady());
  SetScript("");
  const std::string tools = ProgramFolder() + "..\\";
  const std::vector<std::string> all = {"ZELH8w.dll", "ZELH8w32\\ZELH8w32host.exe",
                                        "ZELH8w32\\ZELH8w.dll", "ZELH8w32\\i2cW.dll"};
  const std::wstring thirtyTwo = ProgramFolderW() + L"ZELH8w32\\ZELH8w.dll";
  constexpr std::size_t kTwinChecks = kChecks + 3;  // the helper, the 32-bit DLL, the versions
  auto dll = [](const ForeignFolder& folder) {
    return "--dll \"" + folder.Path() + "ZELH8w.dll\"";
  };
  {
    ForeignFolder folder(all);
    CHECK(folder.Ok());
    CheckDoctor("the twin's layout", tools, dll(folder), 0, {}, kTwinChecks);
    // A verb pointed at the twin: what it is, and how to check it.
    std::string said;
    CHECK_EQ(1, Run("\"" + tools + "h8cmd.exe\" " + dll(folder) + " status", &said));
    CheckLines({"h8cmd: cannot load " + folder.Path() + "ZELH8w.dll (error 193): this is the "
                "64-bit twin, for 64-bit programs; check it with h8cmd doctor --dll \"" +
                folder.Path() + "ZELH8w.dll\""},
               SplitLines(said), "status of the twin");
    CHECK(CopyFileW(Wide(tools + "h8cmd.exe").c_str(), Wide(folder.Path() + "h8cmd.exe").c_str(),
                    FALSE));
    const DoctorRun beside = Doctor(folder.Path());
    CHECK_EQ(0, beside.exitCode);
    CHECK(!beside.lines.empty() &&
          beside.lines[0].rfind("ok      library: ZELH8w.dll is the 64-bit twin (" +
                                    folder.Path() + "ZELH8w.dll, version ", 0) == 0);
  }
  {
    ForeignFolder folder({"ZELH8w.dll"});
    const std::string twinFolder = folder.Path() + "ZELH8w32\\";
    CheckDoctor("the twin without ZELH8w32", tools, dll(folder), kExitCheckFailed,
                {{"failed", "helper", "the ZELH8w32 folder is missing beside the twin",
                  kNoTwinFolderHint, twinFolder},
                 SkippedAfter("i2cW.dll", "i2cW.dll check skipped", "helper", twinFolder),
                 SkippedAfter("load state", "load state skipped", "helper", twinFolder)},
                kChecks + 1);
  }
  {
    ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w.dll", "ZELH8w32\\i2cW.dll"});
    CheckDoctor("the twin without its helper", tools, dll(folder), kExitCheckFailed,
                {{"failed", "helper", "ZELH8w32host.exe not found in ZELH8w32",
                  "copy ZELH8w32host.exe from the release's x64\\ZELH8w32 into ZELH8w32: "
                  "without it every call of the twin answers 0 (last error 0x2A380001)",
                  folder.Path() + "ZELH8w32\\ZELH8w32host.exe"}},
                kChecks + 2);
  }
  {
    // No i2cW.dll in ZELH8w32, but one beside h8cmd.exe, as in the release's top folder:
    // the twin's helper looks in neither h8cmd's folder nor the working folder, and nor
    // does the doctor.
    ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w32host.exe", "ZELH8w32\\ZELH8w.dll"});
    const NotOk noI2c = NoTwinI2c(folder.Path() + "ZELH8w32\\");
    CheckDoctor("the twin without i2cW.dll", tools, dll(folder), kExitCheckFailed,
                {noI2c,
                 {"failed", "load state", "ZELH8w.dll cannot be loaded",
                  "copy the 32-bit i2cW.dll into the ZELH8w32 folder",
                  "error 126: "}},
                kTwinChecks);
    const DoctorRun noI2cText = Doctor(tools, dll(folder));
    CHECK(noI2cText.lines.size() == kTwinChecks &&  // [6]: the load state's line
          Contains(noI2cText.lines[6], "; its import i2cW.dll is missing); hint"));
    // Run in a working folder that holds one: the same line.
    const DoctorRun inTools = Doctor(tools, dll(folder), tools);
    const bool same = inTools.lines.size() == kTwinChecks && SameLine(noI2c, inTools.lines[4]);
    CHECK(same);
    if (!same) PrintLines("doctor in a folder with i2cW.dll said", inTools.lines);
    // On PATH it is found, and so the helper would find it.
    char full[MAX_PATH];
    CHECK(GetFullPathNameA(tools.c_str(), MAX_PATH, full, nullptr) > 0);
    const std::string onPath = std::string(full).substr(0, std::strlen(full) - 1);
    char path[32767];
    const DWORD pathLength = GetEnvironmentVariableA("PATH", path, sizeof path);
    CHECK(pathLength > 0 && pathLength < sizeof path);
    SetEnvironmentVariableA("PATH", (std::string(path) + ";" + onPath).c_str());
    const DoctorRun found = Doctor(tools, dll(folder));
    SetEnvironmentVariableA("PATH", path);
    CHECK_EQ(0, found.exitCode);
    const bool named =
        found.lines.size() == kTwinChecks &&
        found.lines[4].rfind("ok      i2cW.dll: i2cW.dll found on the search path (" + onPath +
                                 "\\i2cW.dll, after " + folder.Path() + "ZELH8w32\\: ",
                             0) == 0;
    CHECK(named);
    if (!named) PrintLines("doctor with i2cW.dll on PATH said", found.lines);
  }
  {
    ForeignFolder folder({"ZELH8w32\\ZELH8w32host.exe", "ZELH8w32\\ZELH8w.dll",
                          "ZELH8w32\\i2cW.dll"});
    CHECK(CopyFileW(thirtyTwo.c_str(), Wide(folder.Path() + "ZELH8w.dll").c_str(), FALSE));
    CHECK(CopyFileW((ProgramFolderW() + L"ZELH8w32\\i2cW.dll").c_str(),
                    Wide(folder.Path() + "i2cW.dll").c_str(), FALSE));
    CheckDoctor("the 32-bit DLL where the twin goes", tools, dll(folder), 0,
                {{"warning", "library", "a 32-bit ZELH8w.dll beside a ZELH8w32 folder",
                  "ZELH8w32 belongs to the 64-bit twin: a 64-bit program here gets error 193 "
                  "from this DLL; put the twin (the release's x64\\ZELH8w.dll) here instead, "
                  "or, for a 32-bit program, remove ZELH8w32",
                  folder.Path() + "ZELH8w.dll, version "}});
  }
  {
    ForeignFolder folder({"ZELH8w.dll", "ZELH8w32\\ZELH8w32host.exe", "ZELH8w32\\i2cW.dll"});
    CHECK(CopyFileW(Wide(folder.Path() + "ZELH8w.dll").c_str(),
                    Wide(folder.Path() + "ZELH8w32\\ZELH8w.dll").c_str(), FALSE));
    CheckDoctor("the twin in ZELH8w32 too", tools, dll(folder), kExitCheckFailed,
                {{"failed", "32-bit library", "the ZELH8w.dll in ZELH8w32 is not a 32-bit DLL",
                  "the twin was copied into ZELH8w32: put the 32-bit ZELH8w.dll there, and the "
                  "twin beside the 64-bit program only",
                  folder.Path() + "ZELH8w32\\ZELH8w.dll: 64-bit"},
                 SkippedAfter("i2cW.dll", "i2cW.dll check skipped", "32-bit library",
                              folder.Path() + "ZELH8w32\\"),
                 SkippedAfter("load state", "load state skipped", "32-bit library",
                              folder.Path() + "ZELH8w32\\")},
                kChecks + 2);
  }
  {
    ForeignFolder folder(all);
    CHECK(RaiseVersion(Wide(folder.Path() + "ZELH8w32\\ZELH8w.dll")));
    CheckDoctor("a 32-bit DLL of another version", tools, dll(folder), kExitCheckFailed,
                {{"failed", "versions", "the twin and its 32-bit files are of different versions",
                  "take the twin and its ZELH8w32 folder from one release: a helper of another "
                  "version fails every call of the twin (last error 0x2A380003)",
                  "the twin "}},
                kTwinChecks);
  }
}

}  // namespace e2e
