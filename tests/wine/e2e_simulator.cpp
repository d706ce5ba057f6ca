// End to end: the simulator flavour of ZELH8w.dll (bin\simulator) beside the stand-ins
// (the real DLL, the stand-in i2cW.dll and driver). Both ways into the one controller
// model must give the same answers to the same script: the table below is run against
// both, through h8cmd.
#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

struct Agreed {
  const char* what;
  const char* script;
  const char* arguments;
  DWORD exitCode;
  Lines output;
  DWORD leastMs;  // the wake-up handshake's pauses, 2000 ms each
};

// A controller that never woke would hold a read for 20 pauses (40 s): far above this.
constexpr DWORD kPausesSlackMs = 10000;

const char kSimulatorLine[] = "warning: the simulator flavour: no hardware is used";

struct Answer {
  DWORD code;
  Lines output;
  DWORD ms;
};

Answer RunH8cmd(const std::string& dll, const Agreed& c) {
  SetScript(c.script);
  SetEnvironmentVariableA("ZELH8SIM_CLIENT", "7");  // the seeded faults' stream, both ways
  const std::string dllOption = dll.empty() ? "" : "--dll \"" + dll + "\" ";
  std::string output;
  const std::uint64_t start = NowMs();
  const DWORD code =
      Run("\"" + ProgramFolder() + "h8cmd.exe\" " + dllOption + c.arguments, &output, 60000);
  SetEnvironmentVariableA("ZELH8SIM_CLIENT", nullptr);
  return {code, SplitLines(output), static_cast<DWORD>(NowMs() - start)};
}

}  // namespace

void SimulatorAgrees() {
  const Agreed kCases[] = {
      {"a scripted reply", "reply.11=0102", "read 0x60 0x11", 0, {"01 02 (2 bytes)"}, 0},
      {"a reply with a bad sum", "raw.12=031020d1", "read 0x60 0x12", 4,
       {"h8cmd: the send-then-read call answered 0"}, 0},
      {"an empty payload", "reply.13=", "read 0x60 0x13", 0, {"(0 bytes)"}, 0},
      {"no reply scripted", "clear", "read 0x60 0x10", 4,
       {"h8cmd: the send-then-read call answered 0"}, 0},
      {"a send refused", "send_fail=1", "send 0x60 0x20 1", 4,
       {"h8cmd: the send-with-data call answered 0"}, 0},
      {"the reply's body refused", "reply.10=aabbcc;receive_fail=2", "read 0x60 0x10", 4,
       {"h8cmd: the send-then-read call answered 0"}, 0},
      {"another address", "address=61;reply.10=aa", "read 0x61 0x10", 0, {"aa (1 byte)"}, 0},
      {"the address not acknowledged", "address=61;reply.10=aa", "read 0x60 0x10", 4,
       {"h8cmd: the send-then-read call answered 0"}, 0},
      {"the channel opens at the sixth try", "open_fail=5", "status", 0,
       {"ZELH8w.dll: loaded"}, 0},
      {"the channel never opens", "open_fail=6", "status", 3, {"ZELH8w.dll: not loaded"}, 0},
      // Ready at the read after wake frame k: k - 1 pauses.
      {"a wake-up", "status_before=00;wakes_needed=1;reply.10=aa", "read 0x60 0x10", 0,
       {"aa (1 byte)"}, 0},
      {"a wake-up after three wake frames", "status_before=00;wakes_needed=3;reply.10=aa",
       "read 0x60 0x10", 0, {"aa (1 byte)"}, 4000},
      {"a wake frame refused", "status_before=00;wakes_needed=1;send_fail=1;reply.10=aa",
       "read 0x60 0x10", 0, {"aa (1 byte)"}, 2000},
      {"woken to another status", "status_before=bf;status_after=ff;wakes_needed=2;reply.10=aa",
       "read 0x60 0x10", 0, {"aa (1 byte)"}, 2000},
      {"two status reads refused", "status_fail=2;reply.10=aa", "read 0x60 0x10", 0,
       {"aa (1 byte)"}, 2000},
      {"a seeded bit flip in every reply", "fault_seed=7;fault_rate=1000000;fault_kinds=flip;"
       "reply.10=aabbcc", "read 0x60 0x10", 4, {"h8cmd: the send-then-read call answered 0"}, 0},
      {"a script refused", "reply.10=01 02", "status", 3, {"ZELH8w.dll: not loaded"}, 0},
  };
  const std::string simulator = ProgramFolder() + "simulator\\ZELH8w.dll";
  for (const Agreed& c : kCases) {
    CHECK(SetDriverReady());  // the stand-in driver as a fresh controller has it
    const Answer standIns = RunH8cmd("", c);
    Answer flavour = RunH8cmd(simulator, c);
    std::printf("%-40s stand-ins %lu in %lu ms, flavour %lu in %lu ms\n", c.what, standIns.code,
                standIns.ms, flavour.code, flavour.ms);
    // status says what the flavour is; nothing else of the output may differ.
    if (std::string(c.arguments) == "status") {
      CHECK(flavour.output.size() == 2 && flavour.output[1] == kSimulatorLine);
      if (flavour.output.size() == 2) flavour.output.pop_back();
    }
    CHECK_EQ(c.exitCode, standIns.code);
    CHECK_EQ(c.exitCode, flavour.code);
    CheckLines(c.output, standIns.output, (std::string(c.what) + ", the stand-ins").c_str());
    CheckLines(c.output, flavour.output, (std::string(c.what) + ", the flavour").c_str());
    CHECK(standIns.ms >= c.leastMs && standIns.ms < c.leastMs + kPausesSlackMs);
    CHECK(flavour.ms >= c.leastMs && flavour.ms < c.leastMs + kPausesSlackMs);
  }
  SetScript("");
}

}  // namespace e2e
