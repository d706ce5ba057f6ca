// End to end: the frames on the bus, bad arguments, failures of the bus and of its users.
#include <climits>

#include "harness.h"

namespace e2e {

using namespace simctl;
using namespace proc;

void Frames() {
  std::string script =
      "reply.10=aabbcc;raw.12=031020d1;raw.13=8110;raw.15=021055;raw.16=00;raw.17=0110;"
      "raw.18=ff10;raw.19=03190067;raw.1a=041a80ff67";
  script += ";reply.11=" + Hex(Pattern(126, 5));
  Library library = LoadFresh(script);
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
      // Data bytes with the top bit set: the sum takes them as 128 and 255, never negative.
      {0x60, 0x10, {0x80, 0xFF}, {"S 60 04", "S 60 10", "S 60 80 ff", "S 60 71"}},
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
      // Adding up to 0x80: a sum checked through a 7-bit mask would pass it.
      {0x19, 0, {}, {"R 60 1 -> 03", "R 60 3 -> 19 00 67"}},
      {0x1A, 1, {0x80, 0xFF}, {"R 60 1 -> 04", "R 60 4 -> 1a 80 ff 67"}},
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
  Library library = LoadFresh("reply.10=aabbcc;send_fail=1;receive_fail=4");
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

// Counts outside 0 to 253, with a real buffer behind them, and null pointers: refused
// before anything else.
void BadArguments() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  const Bytes original = Pattern(256, 7);
  Bytes data = original;
  const std::int32_t counts[] = {-1, 254, 255, 256, INT_MIN, INT_MAX};
  for (const std::int32_t count : counts) {
    const LONG mark = LastSeq();
    CHECK_EQ(0, library.send(0x60, 0x20, data.data(), count));
    CHECK_EQ(0, EntriesAfter(mark).size());
    CHECK(data == original);
    CHECK(LockFree());
  }
  // The boundaries, byte for byte.
  LONG mark = LastSeq();
  CHECK_EQ(1, library.send(0x60, 0x20, data.data(), 0));
  CheckLines({"S 60 02", "S 60 20", "S 60 e0"}, BusSince(mark), "count 0 with data");
  mark = LastSeq();
  CHECK_EQ(1, library.send(0x60, 0x20, data.data(), 253));
  const auto entries = EntriesAfter(mark);
  CHECK_EQ(4, entries.size());
  if (entries.size() == 4) {
    unsigned sum = 0x20;
    for (int i = 0; i < 253; ++i) sum += data[static_cast<std::size_t>(i)];
    char last[16];
    std::snprintf(last, sizeof last, "S 60 %02x", (0x100 - (sum & 0xFF)) & 0xFF);
    CheckLines({"S 60 ff", "S 60 20", last}, {Describe(entries[0]), Describe(entries[1]),
                                              Describe(entries[3])}, "count 253 with data");
    CHECK(entries[2].bytes == Bytes(data.begin(), data.begin() + 253));
  }
  CHECK(data == original);
  CHECK(LockFree());

  Caller caller;
  mark = LastSeq();
  CHECK_EQ(0, library.send(0x60, 0x20, nullptr, 2));
  CHECK_EQ(0, library.read(0x60, 0x10, nullptr, &caller.count));
  CHECK_EQ(0, library.read(0x60, 0x10, caller.buffer, nullptr));
  CHECK(caller.Untouched());
  CHECK_EQ(0, EntriesAfter(mark).size());
  CHECK(LockFree());
  // With no data to read, a null pointer is no fault.
  mark = LastSeq();
  CHECK_EQ(1, library.send(0x60, 0x1A5, nullptr, 0));
  CheckLines({"S 60 02", "S 60 a5", "S 60 5b"}, BusSince(mark), "count 0, data null");
  Unload(library);
}

// Every piece of a transaction that the controller can refuse, with the values a refusal
// may come back as: the call answers 0, the caller's buffer stays as it was, the frame
// stops at the refusal and the lock is free again.
void BusRefusals() {
  struct Case {
    const char* script;
    bool read;  // send-then-read of 0x10, else send-with-data of 0x20 with 01 02
    Lines bus;
  };
  const Case cases[] = {
      {"send_fail=1", true, {"S 60 02 !"}},
      {"send_fail=2;fail_result=-1", true, {"S 60 02", "S 60 10 !"}},
      {"send_fail=3", true, {"S 60 02", "S 60 10", "S 60 f0 !"}},
      {"receive_fail=1;fail_result=-1", true, {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 !"}},
      {"receive_fail=2;fail_result=7", true,
       {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 !"}},
      {"send_fail=2", false, {"S 60 04", "S 60 20 !"}},
      {"send_fail=3;fail_result=7", false, {"S 60 04", "S 60 20", "S 60 01 02 !"}},
      {"send_fail=4;fail_result=-1", false, {"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd !"}},
  };
  const std::uint8_t data[] = {0x01, 0x02};
  for (const Case& c : cases) {
    std::printf("-- %s %s\n", c.read ? "send-then-read" : "send-with-data", c.script);
    Library library = LoadFresh(std::string("reply.10=aabbcc;") + c.script);
    if (!library.module) return;
    Caller caller;
    const LONG mark = LastSeq();
    CHECK_EQ(0, c.read ? library.read(0x60, 0x10, caller.buffer, &caller.count)
                       : library.send(0x60, 0x20, data, 2));
    CheckLines(c.bus, BusSince(mark), c.script);
    CHECK(caller.Untouched());
    CHECK(LockFree());
    Unload(library);
  }
}

// Only the low 8 bits of an address reach I2C_Send and I2C_Receive, whatever the upper
// bits; the simulated bus records the whole argument, so any other bit would show. The
// command byte likewise.
void Addresses() {
  SetScript("reply.10=aabbcc");
  CHECK(ConfigureDriver(0x00, 0x40, 1));  // the first read wakes the controller once
  ResetBusLog();
  Library library = Load();
  if (!library.module) return;
  const std::int32_t addresses[] = {0x160, 0x7FFFFF60, static_cast<std::int32_t>(0x80000060u),
                                    -160 /* 0xffffff60 */};
  const std::uint8_t data[] = {0x01, 0x02};
  bool first = true;
  for (const std::int32_t address : addresses) {
    std::printf("-- address 0x%lx\n", static_cast<unsigned long>(address));
    LONG mark = LastSeq();
    CHECK_EQ(1, library.send(address, 0x320, data, 2));
    CheckLines({"S 60 04", "S 60 20", "S 60 01 02", "S 60 dd"}, BusSince(mark), "send");
    Caller caller;
    mark = LastSeq();
    CHECK_EQ(1, library.read(address, 0x7FFFFF10, caller.buffer, &caller.count));
    Lines expected;
    if (first) expected = {"S 60 02", "S 60 a1", "S 60 5f"};  // the wake frame
    for (const char* line : {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05",
                             "R 60 5 -> 10 aa bb cc bf"})
      expected.push_back(line);
    CheckLines(expected, BusSince(mark), "send-then-read");
    CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
    first = false;
  }
  CHECK_EQ(0x34, DriverCounters().lastInput);  // the status port, whatever the address
  // Another device address is another device: nobody answers.
  const LONG mark = LastSeq();
  CHECK_EQ(0, library.send(0x61, 0x20, data, 2));
  CheckLines({"S 61 04 !"}, BusSince(mark), "send to 0x61");
  Unload(library);
  CHECK(SetDriverReady());

  // Device addresses whose low byte has its top bit set: the byte goes out whole, with
  // no sign carried into the upper bits, whatever the upper bits of the argument.
  for (const std::uint32_t device : {0xE0u, 0xFFu}) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", device);
    std::printf("-- the controller at 0x%s\n", hex);
    Library high = LoadFresh(std::string("reply.10=aabbcc;address=") + hex);
    if (!high.module) return;
    const std::string at = std::string(" ") + hex + " ";
    for (const std::uint32_t upper : {0u, 0x100u, 0xFFFFFF00u, 0x80000000u}) {
      const std::int32_t address = static_cast<std::int32_t>(upper | device);
      LONG mark = LastSeq();
      CHECK_EQ(1, high.send(address, 0x20, data, 2));
      CheckLines({"S" + at + "04", "S" + at + "20", "S" + at + "01 02", "S" + at + "dd"},
                 BusSince(mark), "send to a high address");
      Caller caller;
      mark = LastSeq();
      CHECK_EQ(1, high.read(address, 0x10, caller.buffer, &caller.count));
      CheckLines({"S" + at + "02", "S" + at + "10", "S" + at + "f0", "R" + at + "1 -> 05",
                  "R" + at + "5 -> 10 aa bb cc bf"},
                 BusSince(mark), "send-then-read at a high address");
      CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
    }
    Unload(high);
  }
}

// A client killed while the simulated bus is its own stops no one: the next transfer
// takes the bus over.
void BusHolderKilled() {
  Library library = LoadFresh("reply.10=aabbcc");
  if (!library.module) return;
  SetScript("send_hold_ms=600000");
  HANDLE holder = Spawn("hold-bus");
  CHECK(WaitFor(BusLockHeld, 20000));
  SetScript("reply.10=aabbcc");
  HANDLE reader = Spawn("read-once");
  CHECK_EQ(WAIT_TIMEOUT, WaitForSingleObject(reader, 1000));  // waits behind the open transfer
  Kill(holder);
  CHECK_EQ(0, WaitExit(reader, 10000));
  Caller caller;
  CHECK_EQ(1, library.read(0x60, 0x10, caller.buffer, &caller.count));
  CHECK(caller.Payload() == (Bytes{0xAA, 0xBB, 0xCC}));
  CHECK_EQ(1, BusLog()->controller.abandonedTransfers);
  CHECK_EQ(0, BusLog()->controller.framesWithBadSum);
  Unload(library);
}

// Helper role: holds the simulated bus inside one send (send_hold_ms) until killed.
int HoldBus() {
  HMODULE i2c = LoadLibraryA("i2cW.dll");
  using I2cSendFn = std::int32_t(__cdecl*)(std::uint32_t, const std::uint8_t*, std::int32_t);
  const auto send =
      reinterpret_cast<I2cSendFn>(reinterpret_cast<void*>(GetProcAddress(i2c, "I2C_Send")));
  if (!send) return 2;
  const std::uint8_t length = 0x02;
  return send(0x60, &length, 1);
}

}  // namespace e2e
