// End to end: the diagnostic DLL (bin/diagnostic) beside the trace DLL (bin/trace), each
// under h8trace with h8cmd. For every failure that the stand-ins can make, the call
// answers 0 and the lines of source "ZELH8w-diagnostic" say why; with those lines taken
// out, its output is the trace DLL's, line for line, and with no fault it adds nothing.
#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

constexpr char kWhy[] = "ZELH8w-diagnostic: ";

// What the stand-ins are made to do before a run, and undone after it.
enum class Setting {
  Ready,              // the driver answers ready at once
  WakeOnce,           // ready after one wake frame
  StatusRefusedOnce,  // the first status read fails (access denied), then ready
  DriverStopped,      // no \\.\LM78
  NameTaken,          // an event holds the lock's name
  GlobalNameTaken,    // an event holds the lock's global name
  Abandoned,          // the lock's owner was killed in mid-transaction
  LockHeld,           // another process holds the lock for longer than 10 s
  NeverReady,         // the status never shows the ready bit
  DriverRefuses,      // every status read fails
};

struct Arranged {
  HANDLE process = nullptr;
  HANDLE object = nullptr;
};

Arranged Arrange(Setting setting) {
  Arranged arranged;
  switch (setting) {
    case Setting::Ready: CHECK(SetDriverReady()); break;
    case Setting::WakeOnce: CHECK(ConfigureDriver(0x00, 0x40, 1)); break;
    case Setting::StatusRefusedOnce: CHECK(ConfigureDriver(0x40, 0x40, 0, 0xC0000022u, 1)); break;
    case Setting::DriverStopped: CHECK(StopDriver()); break;
    case Setting::NameTaken:
      arranged.object = CreateEventA(nullptr, TRUE, FALSE, kLockName);
      CHECK(arranged.object != nullptr);
      break;
    case Setting::GlobalNameTaken:
      CHECK(SetDriverReady());
      arranged.object = CreateEventA(nullptr, TRUE, FALSE, kGlobalLockName);
      CHECK(arranged.object != nullptr);
      break;
    case Setting::Abandoned: {
      // A keeper's handle keeps the object alive when its owner, stuck in a handshake
      // that never ends, is killed.
      arranged.process = SpawnReady("keep-handle", kKeeperReady);
      Kill(StartOwnerInHandshake());
      CHECK(SetDriverReady());
      break;
    }
    case Setting::LockHeld:
      CHECK(SetDriverReady());
      arranged.process = SpawnReady("hold-lock 60000", kHolderReady);
      break;
    case Setting::NeverReady: CHECK(ConfigureDriver(0x00, 0x00, LM78SIM_NEVER)); break;
    case Setting::DriverRefuses:
      CHECK(ConfigureDriver(0x40, 0x40, 0, 0xC0000022u, LM78SIM_NEVER));
      break;
  }
  return arranged;
}

void Restore(Setting setting, const Arranged& arranged) {
  if (arranged.process) Kill(arranged.process);
  if (arranged.object) CloseHandle(arranged.object);
  if (setting == Setting::DriverStopped) CHECK(StartDriver());
  CHECK(SetDriverReady());
}

struct Row {
  const char* name;
  Setting setting;
  const char* script;
  const char* arguments;  // h8cmd's
  DWORD exitCode;         // 3 not loaded, 4 a call answered 0
  Lines why;              // the diagnostic lines, without their source
};

// One run of h8cmd with the DLL in bin\FLAVOUR under h8trace: its exit code, the
// diagnostic lines (without their source) and every other line, in order.
struct Traced {
  DWORD exitCode;
  Lines why;
  Lines rest;
};

Traced RunWith(const char* flavour, const Row& row) {
  const std::string folder = ProgramFolder();
  const std::string command = "\"" + folder + "h8trace.exe\" \"" + folder + "h8cmd.exe\" --dll \"" +
                              folder + flavour + "\\ZELH8w.dll\" " + row.arguments;
  SetScript(row.script);
  const Arranged arranged = Arrange(row.setting);
  std::string output;
  Traced traced{Run(command, &output), {}, {}};
  Restore(row.setting, arranged);
  const std::size_t prefix = sizeof kWhy - 1;
  for (const std::string& line : SplitLines(output)) {
    if (line.compare(0, prefix, kWhy) == 0)
      traced.why.push_back(line.substr(prefix));
    else
      traced.rest.push_back(line);
  }
  return traced;
}

// Each row with the diagnostic DLL; with `compare`, also with the trace DLL, whose output
// must be the diagnostic one's without its own lines.
void CheckRows(const std::vector<Row>& rows, bool compare) {
  for (const Row& row : rows) {
    std::printf("%s: h8cmd %s\n", row.name, row.arguments);
    const Traced diagnostic = RunWith("diagnostic", row);
    CHECK_EQ(row.exitCode, diagnostic.exitCode);
    CheckLines(row.why, diagnostic.why, row.name);
    if (!compare) continue;
    const Traced trace = RunWith("trace", row);
    CHECK_EQ(row.exitCode, trace.exitCode);
    CHECK(trace.why.empty());
    CheckLines(trace.rest, diagnostic.rest, row.name);
  }
}

const char* const kReply = "reply.10=aabbcc";
const char* const kRead = "read 0x60 0x10";
const char* const kSend = "send 0x60 0x20 1 2";
const char* const kNameTaken =
    "AcquireCommandLock: CreateMutexA gave no handle (error 6): the name belongs to another "
    "kind of object";
const char* const kGlobalNameTaken =
    "AcquireCommandLock: Global\\ZELH8_Command_Process did not open (error 6): another kind "
    "of object; going on without it";
const char* const kNeverReady =
    "H8WakeController: the status showed no ready bit after 20 wake frames; the request goes "
    "out all the same";

}  // namespace

void Diagnostic() {
  CheckRows(
      {
          // No fault: not a line more than the trace DLL.
          {"status", Setting::Ready, kReply, "status", 0, {}},
          {"read", Setting::Ready, kReply, kRead, 0, {}},
          {"send", Setting::Ready, kReply, kSend, 0, {}},
          {"read after a wake", Setting::WakeOnce, kReply, kRead, 0, {}},
          {"read after a refused status", Setting::StatusRefusedOnce, kReply, kRead, 0, {}},
          // Load.
          {"I2C_Open retried", Setting::Ready, "open_fail=2", "status", 0,
           {"DllMain: I2C_Open answered 0 2 times before it opened"}},
          {"I2C_Open never opens", Setting::Ready, "open_fail=6", "status", 3,
           {"DllMain: I2C_Open answered 0 at all 6 attempts: not loaded"}},
          {"no device", Setting::DriverStopped, kReply, "status", 3,
           {"LM78OpenDevice: \\\\.\\LM78 did not open (error 2): not loaded"}},
          // The lock.
          {"read, name taken", Setting::NameTaken, kReply, kRead, 4, {kNameTaken}},
          {"send, name taken", Setting::NameTaken, kReply, kSend, 4, {kNameTaken}},
          // The global name taken: both go on under the session's name alone, and say so.
          {"read, global name taken", Setting::GlobalNameTaken, kReply, kRead, 0,
           {kGlobalNameTaken}},
          {"send, global name taken", Setting::GlobalNameTaken, kReply, kSend, 0,
           {kGlobalNameTaken}},
          {"read, abandoned", Setting::Abandoned, kReply, kRead, 4,
           {"H8SendCommandThenRead: the lock was abandoned by an owner that ended; given back, "
            "nothing sent"}},
          // The request's pieces.
          {"read, length byte refused", Setting::Ready, "reply.10=aabbcc;send_fail=1;fail_result=7",
           kRead, 4, {"H8WriteFrame: command 10: I2C_Send of the length byte answered 7"}},
          {"read, command byte refused", Setting::Ready, "reply.10=aabbcc;send_fail=2", kRead, 4,
           {"H8WriteFrame: command 10: I2C_Send of the command byte answered 1"}},
          {"send, data refused", Setting::Ready, "send_fail=3", kSend, 4,
           {"H8WriteFrame: command 20: I2C_Send of the data bytes answered 1"}},
          {"send, sum byte refused", Setting::Ready, "send_fail=4;fail_result=-2", kSend, 4,
           {"H8WriteFrame: command 20: I2C_Send of the sum byte answered -2"}},
          // The reply.
          {"length byte not received", Setting::Ready, "reply.10=aabbcc;receive_fail=1", kRead, 4,
           {"H8ReadFrame: I2C_Receive of the length byte answered 1"}},
          {"body not received", Setting::Ready, "reply.10=aabbcc;receive_fail=2", kRead, 4,
           {"H8ReadFrame: I2C_Receive of the 5 bytes after the length byte answered 1"}},
          {"bad sum", Setting::Ready, "raw.10=03102001", kRead, 4,
           {"H8ReadFrame: the 3 bytes after the length byte add up to 31, not 00"}},
          {"length 129", Setting::Ready, "raw.10=81", kRead, 4,
           {"H8ReadFrame: length byte 129 is outside 2 to 128"}},
          {"length 1", Setting::Ready, "raw.10=0110", kRead, 4,
           {"H8ReadFrame: length byte 1 is outside 2 to 128"}},
      },
      true);
}

// The faults that cost real time-outs: 10 s for the lock, 40 s of wake rounds. Only the
// diagnostic DLL runs them.
void DiagnosticWaits() {
  CheckRows({{"read, lock held", Setting::LockHeld, kReply, kRead, 4,
              {"AcquireCommandLock: the lock stayed taken for 10000 ms"}},
             {"never ready", Setting::NeverReady, kReply, kRead, 0, {kNeverReady}},
             {"driver refuses reads", Setting::DriverRefuses, kReply, kRead, 0, {kNeverReady}}},
            false);
}

}  // namespace e2e
