// End to end: h8cmd doctor in each broken set-up that the stand-ins can make. In each,
// the first line that is not `ok` must name the cause, with its hint, and the exit code
// must say whether anything failed.
#include <cstring>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {

namespace {

constexpr DWORD kExitCheckFailed = 5;
constexpr std::size_t kChecks = 7;
constexpr std::uint32_t kStatusIoDeviceError = 0xC0000185u;

struct DoctorRun {
  DWORD exitCode;
  Lines lines;
};

DoctorRun Doctor(const std::string& folder, const std::string& options = "") {
  DoctorRun run;
  std::string output;
  run.exitCode = Run("\"" + folder + "h8cmd.exe\" doctor " + options, &output);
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

const std::string kBitnessHint =
    "error 193 means a 64-bit DLL in a 32-bit program or the reverse: ZELH8w.dll, i2cW.dll "
    "and every program that loads them must all be 32-bit";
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
bool SameNotOk(const Lines& lines, const std::vector<NotOk>& expected) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (line.rfind("ok ", 0) == 0) {
      if (Contains(line, "; hint: ")) return false;
    } else if (next >= expected.size() || !SameLine(expected[next++], line)) {
      return false;
    }
  }
  return lines.size() == kChecks && next == expected.size();
}

// Runs the doctor with text and with --json output: both give the exit code and the
// expected lines that are not ok.
void CheckDoctor(const char* setUp, const std::string& folder, const std::string& options,
                 DWORD exitCode, const std::vector<NotOk>& expected) {
  const DoctorRun text = Doctor(folder, options);
  const DoctorRun json = Doctor(folder, options + " --json");
  std::printf("doctor, %s -> %lu, --json -> %lu\n", setUp, text.exitCode, json.exitCode);
  CHECK_EQ(exitCode, text.exitCode);
  CHECK_EQ(exitCode, json.exitCode);
  const Lines fromJson = JsonAsText(json.lines);
  for (const Lines* lines : {&text.lines, &fromJson}) {
    const bool same = SameNotOk(*lines, expected);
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
    CHECK(Contains(object, "\"time\":\"20") && Contains(object, "\"command\":\"doctor\""));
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

  // A 64-bit DLL under the name: the first bytes of a PE32+ header are all the doctor and
  // the loader need to tell.
  const std::string wide = here + "doctor-64-bit\\";
  CreateDirectoryA(wide.c_str(), nullptr);
  CHECK(CopyInto(wide, "h8cmd.exe") && CopyInto(wide, "i2cW.dll"));
  CHECK(WritePe64Header(wide + "ZELH8w.dll"));
  CheckDoctor("a 64-bit ZELH8w.dll", wide, "", kExitCheckFailed,
              {{"failed", "library", "ZELH8w.dll is not a 32-bit DLL", kBitnessHint},
               {"failed", "load state", "ZELH8w.dll cannot be loaded", kBitnessHint,
                "error 193"}});
  CheckDoctor("no ZELH8w.dll", here, "--dll Z:\\nowhere\\ZELH8w.dll", kExitCheckFailed,
              {{"failed", "library", "ZELH8w.dll not found",
                "put ZELH8w.dll beside h8cmd.exe, or name it with --dll PATH; a missing DLL "
                "gives error 126",
                "Z:\\nowhere\\ZELH8w.dll"},
               {"failed", "load state", "ZELH8w.dll cannot be loaded",
                "ZELH8w.dll itself is missing (see above)"}});

  CHECK(StopDriver());
  CheckDoctor("no driver", here, "", kExitCheckFailed,
              {{"failed", "device", "\\\\.\\LM78 does not open",
                "the LM78 driver is not installed or not started: install or start it "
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
                  "holding it\",\"hint\":\"the doctor took it and gives it back, as the next call "
                  "would; find out why that program died\"}"
                : "warning lock: the lock was abandoned (ZELH8_Command_Process exists; a process "
                  "died while holding it); hint: the doctor took it and gives it back, as the "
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

  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kLockName);
  CheckDoctor("an event under the lock's name", here, "", kExitCheckFailed,
              {{"failed", "lock", "the lock's name is taken by another kind of object",
                "every call of ZELH8w.dll answers 0 while that object exists: end the program "
                "that made it (the name is per session)",
                "ZELH8_Command_Process is not a mutex (error 6"},
               kSkippedWithoutLock});
  CloseHandle(squatter);
}

}  // namespace e2e
