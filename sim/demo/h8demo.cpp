// The demo: h8cmd against the simulated controller, with the frames that the controller
// saw on the bus decoded beside each call.
//   h8demo.exe DRIVER.sys
// And the same simulated controller for commands of one's own (./x run):
//   h8demo.exe --start DRIVER.sys   starts the stand-in driver, ready at once, and prints
//                                   the demo's script for ZELH8SIM_SCRIPT; first refuses
//                                   (exit 2) a script that the stand-in would refuse
//   h8demo.exe --stop               stops the stand-in driver
#include <cstdio>
#include <string>

#include "driver_service.h"
#include "frame_reader.h"
#include "processes.h"
#include "script_sources.h"
#include "sim_control.h"

namespace {

using proc::ProgramFolder;
using proc::Run;
using proc::SplitLines;
using simctl::Entry;
using Bytes = std::vector<std::uint8_t>;

std::string Hex(const Bytes& bytes, std::size_t from, std::size_t to) {
  std::string text;
  char pair[4];
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : " ", bytes[i]);
    text += pair;
  }
  return text;
}

// One frame, length byte first, as "length 4, command 20, data 01 02, sum dd (holds)";
// `reader` has read the whole of it when `complete`.
void PrintFrame(const char* kind, const Bytes& frame, const sim::FrameReader& reader,
                bool complete) {
  std::printf("    %-8s %s\n", kind, Hex(frame, 0, frame.size()).c_str());
  if (frame.empty()) return;
  const std::size_t length = frame[0];
  if (length < 2 || !complete) {
    std::printf("             length %zu: %s\n", length,
                length < 2 ? "too short for a frame" : "cut short");
    return;
  }
  const std::string data = length > 2 ? Hex(frame, 2, length) : "none";
  std::printf("             length %zu, %s %02x, data %s, sum %02x (%s)\n", length,
              std::string(kind) == "reply" ? "first byte" : "command", frame[1],
              data.c_str(), frame[length], sim::FrameSumHolds(reader) ? "holds" : "does NOT hold");
}

// One side's frames as they cross the bus: the bytes of the frame in progress and the
// reader that tells where it ends.
struct Gathered {
  Bytes bytes;
  sim::FrameReader reader{};
  void Clear() { *this = Gathered{}; }
};

// Gathers the sends of each request into one frame and each pair of receives into a reply.
void PrintBus(const std::vector<Entry>& entries) {
  std::printf("  the controller saw:\n");
  Gathered request, reply;
  bool any = false;
  for (const Entry& entry : entries) {
    if (entry.call == sim::kCallSend && entry.result == 0) {
      for (std::uint8_t byte : entry.bytes) {
        request.bytes.push_back(byte);
        if (sim::FeedFrame(request.reader, byte) != sim::FrameStep::kComplete) continue;
        const bool wake = request.bytes.size() == 3 && request.bytes[1] == 0xA1;
        PrintFrame(wake ? "wake" : "request", request.bytes, request.reader, true);
        request.Clear();
        any = true;
      }
    } else if (entry.call == sim::kCallReceive) {
      if (entry.result != 0) {
        std::printf("    reply    (receive of %u bytes failed: no answer)\n", entry.count);
        reply.Clear();
        any = true;
        continue;
      }
      bool complete = false;
      for (std::uint8_t byte : entry.bytes) {
        reply.bytes.push_back(byte);
        complete = sim::FeedFrame(reply.reader, byte) == sim::FrameStep::kComplete;
      }
      // The library reads no further than a length byte outside 2 to 128.
      const bool refused = entry.count == 1 && !reply.bytes.empty() &&
                           (reply.bytes[0] < 2 || reply.bytes[0] > 128);
      if (complete || refused) {
        PrintFrame("reply", reply.bytes, reply.reader, complete);
        reply.Clear();
        any = true;
      }
    }
  }
  if (!request.bytes.empty()) PrintFrame("request", request.bytes, request.reader, false);
  if (!any && request.bytes.empty()) std::printf("    nothing\n");
}

void Step(const std::string& arguments, const char* note) {
  std::printf("\n$ h8cmd %s\n", arguments.c_str());
  if (note) std::printf("  (%s)\n", note);
  const LONG mark = simctl::LastSeq();
  std::string output;
  const DWORD code = Run("\"" + ProgramFolder() + "h8cmd.exe\" " + arguments, &output);
  for (const std::string& line : SplitLines(output)) std::printf("  %s\n", line.c_str());
  std::printf("  exit code %lu\n", code);
  PrintBus(simctl::EntriesAfter(mark));
}

// The controller answers command 0x10 with aa bb cc, and 0x12 with a reply whose sum is
// off by one.
constexpr char kScript[] = "reply.10=aabbcc;raw.12=031020d1";

bool StartReadyDriver(const char* sysPath) {
  if (simctl::StartDriver(sysPath) && simctl::SetDriverReady()) return true;
  std::fprintf(stderr, "h8demo: cannot start the stand-in driver %s\n", sysPath);
  return false;
}

// The demo's script, ZELH8sim.txt beside the stand-in and ZELH8SIM_SCRIPT as the stand-in
// will read them, with its parser: a mistake is said here, in its words, before anything
// runs.
bool ScriptTaken() {
  static sim::Script script;
  sim::ScriptError error;
  wchar_t folder[MAX_PATH];
  const bool besides = sim::ModuleFolder(reinterpret_cast<const void*>(&ScriptTaken), folder,
                                         MAX_PATH);
  if (sim::LoadScript(kScript, besides ? folder : nullptr, &script, &error)) return true;
  std::fprintf(stderr, "h8demo: the simulator's script is refused: %s\n", error.text);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--stop") return simctl::StopDriver() ? 0 : 1;
  if (first == "--start") {
    if (!ScriptTaken()) return 2;
    if (argc < 3 || !StartReadyDriver(argv[2])) return 1;
    std::printf("%s\n", kScript);
    return 0;
  }
  if (argc < 2 || !StartReadyDriver(argv[1])) return 1;
  simctl::SetScript(kScript);
  simctl::ResetBusLog();
  std::printf("ZELH8w.dll against a simulated H8 controller at I2C address 0x60\n");
  Step("status", nullptr);
  Step("send 0x60 0x20 0x01 0x02", "command 0x20 with two data bytes, no reply");
  Step("read 0x60 0x10", "command 0x10; the controller answers aa bb cc");
  Step("read 0x60 0x12", "command 0x12; the controller's reply fails its sum");
  return 0;
}
