// End to end: load states, the frames on the bus, the wake-up handshake.
#include "harness.h"

namespace e2e {

void LoadStates(const std::string& sysPath) {
  struct Case {
    const char* script;
    bool driverStopped;
    std::int32_t loaded;
    std::size_t opens;
  };
  const Case cases[] = {
      {"open_fail=6;reply.10=aabbcc", false, 0, 6},
      {"open_fail=5;reply.10=aabbcc", false, 1, 6},
      {"reply.10=aabbcc", true, 0, 1},
  };
  for (const Case& c : cases) {
    std::printf("-- %s%s\n", c.script, c.driverStopped ? ", driver stopped" : "");
    CHECK(DriverReady());
    if (c.driverStopped) CHECK(StopDriver());
    SetScript(c.script);
    ResetBusLog();
    Library library = Load();
    if (!library.module) return;
    CHECK_EQ(c.loaded, library.loaded());
    const std::uint8_t data[] = {1, 2};
    Caller caller;
    CHECK_EQ(c.loaded, library.send(0x60, 0x20, data, 2));
    CHECK_EQ(c.loaded, library.read(0x60, 0x10, caller.buffer, &caller.count));
    CHECK_EQ(1, library.combined(1, 2, 3));
    CHECK(c.loaded ? !caller.Untouched() : caller.Untouched());
    const auto entries = EntriesAfter(0);
    CHECK_EQ(c.opens, CountCalls(entries, sim::kCallOpen));
    const std::size_t transfers = entries.size() - CountCalls(entries, sim::kCallOpen);
    if (c.loaded) CHECK_EQ(9, transfers);  // 4 sends, then 3 sends and 2 receives
    else CHECK_EQ(0, transfers);
    Unload(library);
    if (c.driverStopped) CHECK(StartDriver(sysPath));
  }
}

void Frames() {
  std::string script =
      "reply.10=aabbcc;raw.12=031020d1;raw.13=8110;raw.15=021055;raw.16=00;raw.17=0110;"
      "raw.18=ff10";
  script += ";reply.11=" + Hex(Pattern(126, 5));
  SetScript(script);
  CHECK(DriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  CHECK_EQ(1, library.loaded());
  const DWORD handles = HandleCount();

  struct SendCase {
    std::int32_t address, command;
    Bytes data;
    Lines bus;
  };
  const SendCase sends[] = {
      {0x60, 0x20, {0x01, 0x02}, {"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}},
      {0x60, 0x10, {0x01, 0x02}, {"S 60 04", "S 60 10", "S 60 01 02", "S 60 ed"}},
      {0x160, 0x1A5, {}, {"S 60 02", "S 60 a5", "S 60 5b"}},
  };
  for (const auto& c : sends) {
    const LONG mark = LastSeq();
    CHECK_EQ(1, library.send(c.address, c.command, c.data.empty() ? nullptr : c.data.data(),
                             static_cast<std::int32_t>(c.data.size())));
    CheckLines(c.bus, BusSince(mark), "send-with-data frame");
  }
  {
    const Bytes data = Pattern(253, 1);
    const LONG mark = LastSeq();
    CHECK_EQ(1, library.send(0x60, 0x01, data.data(), 253));
    const auto entries = EntriesAfter(mark);
    CHECK_EQ(4, entries.size());
    if (entries.size() == 4) {
      CHECK(Describe(entries[0]) == "S 60 ff");
      CHECK_EQ(253, entries[2].count);
      CHECK(entries[2].bytes == data);
    }
  }

  struct ReadCase {
    std::int32_t command, result;
    Bytes payload;
    Lines reply;  // what follows the request on the bus
  };
  const ReadCase reads[] = {
      {0x10, 1, {0xAA, 0xBB, 0xCC}, {"R 60 1 -> 05", "R 60 5 -> 10 aa bb cc bf"}},
      {0x15, 1, {}, {"R 60 1 -> 02", "R 60 2 -> 10 55"}},
      {0x12, 0, {}, {"R 60 1 -> 03", "R 60 3 -> 10 20 d1"}},  // bad sum
      {0x13, 0, {}, {"R 60 1 -> 81"}},                        // longer than 128: not read
      {0x14, 0, {}, {"R 60 1 !"}},                            // no reply: receive fails
      {0x16, 0, {}, {"R 60 1 -> 00"}},                        // too short to be a frame
      {0x17, 0, {}, {"R 60 1 -> 01"}},
      {0x18, 0, {}, {"R 60 1 -> ff"}},
  };
  int readCalls = 0;
  for (const auto& c : reads) {
    Caller caller;
    const LONG mark = LastSeq();
    CHECK_EQ(c.result, library.read(0x60, c.command, caller.buffer, &caller.count));
    ++readCalls;
    char request[32];
    std::snprintf(request, sizeof request, "S 60 %02x", c.command);
    char sum[32];
    std::snprintf(sum, sizeof sum, "S 60 %02x", (0x100 - c.command) & 0xFF);
    Lines expected{"S 60 02", request, sum};
    expected.insert(expected.end(), c.reply.begin(), c.reply.end());
    CheckLines(expected, BusSince(mark), "send-then-read traffic");
    if (c.result) {
      CHECK_EQ(c.payload.size(), caller.count);
      CHECK(caller.Payload() == c.payload);
      CHECK(caller.buffer[c.payload.size()] == 0xEE);
    } else {
      CHECK(caller.Untouched());
    }
  }
  {
    Caller caller;
    CHECK_EQ(1, library.read(0x60, 0x11, caller.buffer, &caller.count));
    ++readCalls;
    CHECK_EQ(126, caller.count);
    CHECK(caller.Payload() == Pattern(126, 5));
    CHECK(caller.buffer[126] == 0xEE);
  }
  const Lm78SimCounters counters = DriverCounters();
  CHECK_EQ(readCalls, counters.readRequests);  // one status read each: the controller is awake
  CHECK_EQ(0x34, counters.lastInput);
  CHECK_EQ(1, counters.lastInputSize);
  CHECK_EQ(1, library.combined(0, 0, 0));

  CHECK_EQ(handles, HandleCount());
  Unload(library);
}

// The controller refuses the first send and the fourth receive of this process. (A frame
// cut after its length byte would leave the controller out of step: nothing repairs that.)
void BusFailures() {
  SetScript("reply.10=aabbcc;send_fail=1;receive_fail=4");
  CHECK(DriverReady());
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  const std::uint8_t data[] = {0x01, 0x02};
  LONG mark = LastSeq();
  CHECK_EQ(0, library.send(0x60, 0x20, data, 2));
  CheckLines({"S 60 04 !"}, BusSince(mark), "frame cut at its failed send");

  Caller first, second, third;
  CHECK_EQ(1, library.read(0x60, 0x10, first.buffer, &first.count));
  mark = LastSeq();
  CHECK_EQ(0, library.read(0x60, 0x10, second.buffer, &second.count));
  CheckLines({"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 !"}, BusSince(mark),
             "reply cut at its failed receive");
  CHECK(second.Untouched());
  // The next request starts afresh.
  CHECK_EQ(1, library.read(0x60, 0x10, third.buffer, &third.count));
  CHECK(third.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  Unload(library);
}

void Wake(std::uint32_t wakesNeeded, std::uint32_t expectWakes, std::uint64_t minMs,
          std::uint64_t maxMs) {
  SetScript("reply.10=aabbcc");
  CHECK(ConfigureDriver(0x00, 0x40, wakesNeeded));
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  Caller caller;
  const std::uint64_t start = NowMs();
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  const std::uint64_t elapsed = NowMs() - start;
  const Lm78SimCounters counters = DriverCounters();
  std::printf("wake frames %u, status reads %u, %llu ms\n", counters.wakesSeen,
              counters.readRequests, static_cast<unsigned long long>(elapsed));
  CHECK_EQ(expectWakes, counters.wakesSeen);
  CHECK_EQ(expectWakes + 1, counters.readRequests);
  CHECK_EQ(expectWakes, BusLog()->controller.wakeFrames);
  CHECK(elapsed >= minMs);
  CHECK(elapsed <= maxMs);
  CHECK_EQ(3, caller.count);
  Unload(library);
  CHECK(DriverReady());
}

}  // namespace e2e
