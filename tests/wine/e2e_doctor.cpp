// End to end: h8cmd doctor in each broken set-up that the stand-ins can make. In each,
// the first line that is not `ok` must name the cause, with its hint, and the exit code
// must say whether anything failed.
#include <cstring>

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

// The first line that is not ok starts with `first` and holds `hint`.
void CheckDoctor(const char* setUp, const DoctorRun& run, DWORD exitCode, const char* first,
                 const char* hint) {
  std::printf("doctor, %s -> %lu\n", setUp, run.exitCode);
  CHECK_EQ(exitCode, run.exitCode);
  CHECK_EQ(kChecks, run.lines.size());
  const std::string* line = FirstNotOk(run.lines);
  const bool named = line && line->rfind(first, 0) == 0 && Contains(*line, hint);
  CHECK(named);
  if (!named) PrintLines("doctor said", run.lines);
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
  const DoctorRun noI2c = Doctor(bare);
  CheckDoctor("no i2cW.dll", noI2c, kExitCheckFailed, "failed  i2cW.dll: i2cW.dll not found",
              "copy the 32-bit i2cW.dll beside ZELH8w.dll");
  const char* loadFailed = "failed  load state: ZELH8w.dll cannot be loaded (error 126";
  CHECK(noI2c.lines.size() > 3 && noI2c.lines[3].rfind(loadFailed, 0) == 0 &&
        Contains(noI2c.lines[3], "its import i2cW.dll is missing"));

  // A 64-bit DLL under the name: the first bytes of a PE32+ header are all the doctor and
  // the loader need to tell.
  const std::string wide = here + "doctor-64-bit\\";
  CreateDirectoryA(wide.c_str(), nullptr);
  CHECK(CopyInto(wide, "h8cmd.exe") && CopyInto(wide, "i2cW.dll"));
  CHECK(WritePe64Header(wide + "ZELH8w.dll"));
  CheckDoctor("a 64-bit ZELH8w.dll", Doctor(wide), kExitCheckFailed,
              "failed  library: ZELH8w.dll is not a 32-bit DLL (", "error 193");
  CheckDoctor("no ZELH8w.dll", Doctor(here, "--dll Z:\\nowhere\\ZELH8w.dll"), kExitCheckFailed,
              "failed  library: ZELH8w.dll not found (Z:\\nowhere\\ZELH8w.dll)", "--dll PATH");

  CHECK(StopDriver());
  const DoctorRun noDriver = Doctor(here);
  CHECK(StartDriver());
  CheckDoctor("no driver", noDriver, kExitCheckFailed,
              "failed  device: \\\\.\\LM78 does not open (error 2", "not installed or not started");
  CHECK(noDriver.lines.size() > 3 &&
        noDriver.lines[3].rfind("failed  load state: H8DLL_loaded answers 0", 0) == 0);

  // The simulated controller refuses every I2C_Open: the device is fine, so the load
  // state's line blames the I2C channel.
  SetScript("open_fail=6");
  CheckDoctor("I2C_Open failing", Doctor(here), kExitCheckFailed,
              "failed  load state: H8DLL_loaded answers 0 (\\\\.\\LM78 opens, so I2C_Open",
              "the I2C access library could not open its channel");
  SetScript("");

  CHECK(ConfigureDriver(0x40, 0x40, 0, kStatusIoDeviceError, LM78SIM_NEVER));
  const DoctorRun refused = Doctor(here);
  const DoctorRun refusedJson = Doctor(here, "--json");
  CHECK(SetDriverReady());
  CheckDoctor("driver refusing reads", refused, kExitCheckFailed,
              "failed  status read: the driver refuses reads (error ", "restart or reinstall");
  CHECK_EQ(kExitCheckFailed, refusedJson.exitCode);
  CHECK(refusedJson.lines.size() == 1 &&
        Contains(refusedJson.lines[0], "\"result\":\"failed\",\"error\":\"check-failed\","
                                       "\"message\":\"status read: the driver refuses reads\""));

  // Held by this process is held by another one for the doctor.
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(lock, 0));
  const DoctorRun held = Doctor(here);
  const DoctorRun heldJson = Doctor(here, "--json");
  ReleaseMutex(lock);
  CheckDoctor("lock held", held, 0, "warning lock: the lock is held by another process",
              "every send waits for ever");
  CHECK_EQ(0, heldJson.exitCode);
  CHECK(heldJson.lines.size() == 1 && Contains(heldJson.lines[0], "],\"result\":\"warning\"}"));
  CHECK(held.lines.size() > 5 &&
        held.lines[5].rfind("warning status read: status read skipped", 0) == 0);

  // Abandoned: the owning thread ended while this process keeps the mutex alive.
  HANDLE thread = CreateThread(nullptr, 0, TakeLockAndEnd, nullptr, 0, nullptr);
  CHECK_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
  const DoctorRun abandoned = Doctor(here);
  CheckDoctor("lock abandoned", abandoned, 0, "warning lock: the lock was abandoned",
              "a process died while holding it");
  const DoctorRun after = Doctor(here);  // the probe gave it back
  CHECK(after.lines.size() > 4 && after.lines[4].rfind("ok      lock: the lock is free", 0) == 0);
  CloseHandle(lock);

  HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, kLockName);
  const DoctorRun event = Doctor(here);
  CloseHandle(squatter);
  CheckDoctor("an event under the lock's name", event, kExitCheckFailed,
              "failed  lock: the lock's name is taken by another kind of object",
              "every call of ZELH8w.dll answers 0");
}

}  // namespace e2e
