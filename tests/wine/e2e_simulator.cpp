// End to end: the simulator flavour of ZELH8w.dll (bin\simulator) beside the stand-ins
// (the real DLL, the stand-in i2cW.dll and driver), through h8cmd: the cases of
// simulator_cases.h, against both.
#include <cstdio>

#include "harness.h"
#include "simulator_cases.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

const char kSimulatorLine[] = "warning: the simulator flavour: no hardware is used";

struct Answer {
  DWORD code;
  Lines output;
  DWORD ms;
};

// h8cmd's line for a call that answered 0, cut after "answered 0": the next step that
// follows depends on whether another process holds the lock at that moment, which a
// suite running beside this one may.
Lines WithoutNextStep(Lines lines) {
  const std::string failed = " call answered 0";
  for (std::string& line : lines) {
    const std::size_t at = line.find(failed);
    if (line.rfind("h8cmd: the ", 0) == 0 && at != std::string::npos)
      line.resize(at + failed.size());
  }
  return lines;
}

Answer RunH8cmd(const std::string& dll, const SimCase& c) {
  char arguments[64];
  if (c.call == SimCall::kStatus) std::snprintf(arguments, sizeof arguments, "status");
  if (c.call == SimCall::kRead)
    std::snprintf(arguments, sizeof arguments, "read 0x%x 0x%x", c.address, c.command);
  if (c.call == SimCall::kSend)
    std::snprintf(arguments, sizeof arguments, "send 0x%x 0x%x 1", c.address, c.command);
  SetScript(c.script);
  SetEnvironmentVariableA("ZELH8SIM_CLIENT", kSimClient);
  const std::string dllOption = dll.empty() ? "" : "--dll \"" + dll + "\" ";
  std::string output;
  const std::uint64_t start = NowMs();
  const DWORD code =
      Run("\"" + ProgramFolder() + "h8cmd.exe\" " + dllOption + arguments, &output, 60000);
  SetEnvironmentVariableA("ZELH8SIM_CLIENT", nullptr);
  return {code, WithoutNextStep(SplitLines(output)), static_cast<DWORD>(NowMs() - start)};
}

// What h8cmd prints for the case's outcome, and its exit code; no lines: not compared
// (a send's own line is h8cmd's wording, the same both ways in).
Answer Expected(const SimCase& c) {
  if (c.call == SimCall::kStatus)
    return {c.ok ? 0u : 3u, {c.ok ? "ZELH8w.dll: loaded" : "ZELH8w.dll: not loaded"}, 0};
  if (c.call == SimCall::kSend)
    return {c.ok ? 0u : 4u, c.ok ? Lines{} : Lines{"h8cmd: the send-with-data call answered 0"}, 0};
  if (!c.ok) return {4, {"h8cmd: the send-then-read call answered 0"}, 0};
  std::string line;
  const std::string hex = c.payload;
  for (std::size_t i = 0; i < hex.size(); i += 2) line += hex.substr(i, 2) + " ";
  const std::size_t n = hex.size() / 2;
  line += "(" + std::to_string(n) + (n == 1 ? " byte)" : " bytes)");
  return {0, {line}, 0};
}

}  // namespace

void SimulatorAgrees() {
  const std::string simulator = ProgramFolder() + "simulator\\ZELH8w.dll";
  for (const SimCase& c : kSimCases) {
    CHECK(SetDriverReady());  // the stand-in driver as a fresh controller has it
    const Answer standIns = RunH8cmd("", c);
    Answer flavour = RunH8cmd(simulator, c);
    const Answer expected = Expected(c);
    std::printf("%-40s stand-ins %lu in %lu ms, flavour %lu in %lu ms\n", c.what, standIns.code,
                standIns.ms, flavour.code, flavour.ms);
    // status says what the flavour is; nothing else of the output may differ.
    if (c.call == SimCall::kStatus) {
      CHECK(flavour.output.size() == 2 && flavour.output[1] == kSimulatorLine);
      if (flavour.output.size() == 2) flavour.output.pop_back();
    }
    CHECK_EQ(expected.code, standIns.code);
    CHECK_EQ(expected.code, flavour.code);
    if (!expected.output.empty())
      CheckLines(expected.output, standIns.output, (std::string(c.what) + ", the stand-ins").c_str());
    CheckLines(standIns.output, flavour.output, (std::string(c.what) + ", both ways in").c_str());
    CHECK(standIns.ms >= c.leastMs && standIns.ms < c.leastMs + kPausesSlackMs);
    CHECK(flavour.ms >= c.leastMs && flavour.ms < c.leastMs + kPausesSlackMs);
  }
  SetScript("");
}

}  // namespace e2e
