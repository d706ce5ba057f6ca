// End to end: h8cmd serve, the JSON Lines bridge, as a client of any bitness uses it:
// a child process with pipes on its standard input and output, the real DLL and the
// simulated controller behind it.
#include "harness.h"
#include "line_pipe.h"

namespace e2e {

using namespace simctl;
using namespace proc;

namespace {

using Bridge = linepipe::Child;

// h8cmd.exe serve, with pipes on its standard input and output.
bool Start(Bridge* bridge) {
  const bool started = linepipe::Start("\"" + ProgramFolder() + "h8cmd.exe\" serve", bridge);
  CHECK(started);
  return started;
}

bool Write(Bridge& bridge, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(bridge.requests, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) &&
         written == bytes.size();
}

// The next reply line without its end, or "(no reply)" when none came in time.
std::string NextReply(Bridge& bridge, DWORD timeoutMs = 15000) {
  const std::uint64_t start = NowMs();
  for (;;) {
    const std::size_t end = bridge.pending.find('\n');
    if (end != std::string::npos) {
      const std::string line = bridge.pending.substr(0, end);
      bridge.pending.erase(0, end + 1);
      return line;
    }
    DWORD available = 0;
    if (!PeekNamedPipe(bridge.replies, nullptr, 0, nullptr, &available, nullptr))
      return "(pipe closed)";
    if (available == 0) {
      if (NowMs() - start > timeoutMs) return "(no reply)";
      Sleep(1);
      continue;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(bridge.replies, chunk, sizeof chunk, &got, nullptr)) return "(pipe closed)";
    bridge.pending.append(chunk, got);
  }
}

// Started, with the DLL loaded (its I2C_Open on the bus) before the first mark is taken.
bool StartLoaded(Bridge* bridge) {
  if (!Start(bridge)) return false;
  CHECK(Write(*bridge, "{\"op\":\"status\"}\n"));
  const std::string reply = NextReply(*bridge);
  CHECK(reply.rfind("{\"ok\":true,\"loaded\":", 0) == 0);
  return true;
}

// Nothing more to read, then the end of its input: its exit code.
DWORD End(Bridge& bridge) {
  CHECK(NextReply(bridge, 200) == "(no reply)");
  return linepipe::Stop(&bridge);
}

struct Exchange {
  std::string request;
  std::string reply;
  Lines bus;  // what the controller saw for it
};

void CheckExchanges(Bridge& bridge, const std::vector<Exchange>& exchanges) {
  for (const Exchange& e : exchanges) {
    const LONG mark = LastSeq();
    CHECK(Write(bridge, e.request + "\n"));
    const std::string reply = NextReply(bridge);
    if (reply != e.reply)
      std::printf("FAIL: request %.80s\n  expected %s\n  got      %s\n", e.request.c_str(),
                  e.reply.c_str(), reply.c_str());
    CHECK(reply == e.reply);
    CheckLines(e.bus, BusSince(mark), e.request.substr(0, 80).c_str());
  }
}

constexpr char kBadJson[] = R"({"id":null,"ok":false,"error":"bad-json","message":"not a JSON value"})";

}  // namespace

// The requests and replies of the protocol, the frames they put on the bus, bad input
// answered line by line with nothing on the bus, and the end of input ending it with 0.
void Serve() {
  CHECK(SetDriverReady());
  SetScript("reply.10=10ef00");
  Bridge bridge;
  if (!StartLoaded(&bridge)) return;
  std::string data253;
  for (int i = 0; i < 253; ++i) data253 += (i ? "," : "") + std::to_string(i);
  std::string huge = "{\"id\":1,\"op\":\"status\",\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
  CheckExchanges(
      bridge,
      {{R"({"id": 1, "op": "status"})", R"({"id":1,"ok":true,"loaded":true})", {}},
       {R"({"id": 2, "op": "send", "address": 96, "command": 26, "data": [1, 2]})",
        R"({"id":2,"ok":true})", {"S 60 04", "S 60 1a", "S 60 01 02", "S 60 e3"}},
       {R"({"id": 3, "op": "read", "address": 96, "command": 16})",
        R"({"id":3,"ok":true,"data":[16,239,0],"length":3,"payload":"10ef00"})",
        {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 -> 10 10 ef 00 f1"}},
       // The names of h8cmd's --json lines reach the bus alike.
       {R"({"id":30,"op":"send","address":96,"cmd":26,"data":"0102"})", R"({"id":30,"ok":true})",
        {"S 60 04", "S 60 1a", "S 60 01 02", "S 60 e3"}},
       {R"({"id":31,"op":"read","address":96,"cmd":16})",
        R"({"id":31,"ok":true,"data":[16,239,0],"length":3,"payload":"10ef00"})",
        {"S 60 02", "S 60 10", "S 60 f0", "R 60 1 -> 05", "R 60 5 -> 10 10 ef 00 f1"}},
       {R"({"op":"send","address":96,"command":0})", R"({"ok":true})",
        {"S 60 02", "S 60 00", "S 60 00"}},
       // No controller at 0xff: the full byte reached I2C_Send.
       {R"({"id":[],"op":"send","address":255,"command":255,"data":[255]})",
        R"({"id":[],"ok":false,"error":"call-failed","message":"the send-with-data call answered 0"})",
        {"S ff 03 !"}},
       {R"({"id":"x","op":"read","address":96,"command":20})",
        R"({"id":"x","ok":false,"error":"call-failed","message":"the send-then-read call answered 0"})",
        {"S 60 02", "S 60 14", "S 60 ec", "R 60 1 !"}},
       // Bad input: an error for the line, nothing on the bus, and the bridge goes on.
       {"this is not json", kBadJson, {}},
       {"{\"id\":4,\"op\":\"status\"}\r", R"({"id":4,"ok":true,"loaded":true})", {}},
       {R"({"id":5,"op":"poke"})",
        R"({"id":5,"ok":false,"error":"bad-request","message":"unknown op 'poke': status, send or read"})",
        {}},
       {R"({"id":6,"op":"send","address":256,"command":1})",
        R"({"id":6,"ok":false,"error":"bad-request","message":"'address' must be an integer from 0 to 255"})",
        {}},
       {R"({"id":7,"op":"read","address":96})",
        R"J({"id":7,"ok":false,"error":"bad-request","message":"missing field 'command' (or 'cmd')"})J", {}},
       {"{\"id\":8,\"op\":\"send\",\"address\":96,\"command\":1,\"data\":[" + data253 + ",1]}",
        R"({"id":8,"ok":false,"error":"bad-request","message":"'data' has 254 bytes, at most 253"})",
        {}},
       {huge, R"({"id":null,"ok":false,"error":"bad-json","message":"line longer than 65536 bytes"})",
        {}},
       // Bytes that a text-mode stream or a C string would take for an end.
       {"{\"id\":20,\"op\":\"status\"}\x1a", kBadJson, {}},
       {"\x1a", kBadJson, {}},
       {std::string("{\"id\":21,\0\"op\":\"status\"}", 24), kBadJson, {}},
       {"\xff\xfe{}", kBadJson, {}},
       {R"({"id":22,"op":"send","address":96,"command":1,"address":97})",
        R"({"id":22,"ok":false,"error":"bad-request","message":"key 'address' given twice"})", {}},
       {R"({"id":123456789012345678901234567890,"op":"status"})",
        R"({"id":123456789012345678901234567890,"ok":true,"loaded":true})", {}},
       {R"({"id":9,"op":"status"})", R"({"id":9,"ok":true,"loaded":true})", {}}});
  // Two requests in one write: two replies, in order.
  CHECK(Write(bridge, "{\"id\":10,\"op\":\"status\"}\n[]\n"));
  CHECK(NextReply(bridge) == R"({"id":10,"ok":true,"loaded":true})");
  CHECK(NextReply(bridge) ==
        R"({"ok":false,"error":"bad-request","message":"a request is a JSON object"})");
  CHECK_EQ(0, End(bridge));

  // Nothing but replies while serving, bad lines and all: standard output and error go to
  // one pipe here, so a word on standard error would be a line too many.
  const std::string requests = ProgramFolder() + "serve-requests.txt";
  FILE* file = std::fopen(requests.c_str(), "wb");
  CHECK(file != nullptr);
  if (file) {
    std::fputs("{\"id\":1,\"op\":\"status\"}\nnot json\n{\"op\":\"poke\"}\n", file);
    std::fclose(file);
  }
  std::string output;
  CHECK_EQ(0, Run("cmd /c \"\"" + ProgramFolder() + "h8cmd.exe\" serve < \"" + requests + "\"\"",
                  &output));
  CheckLines({R"({"id":1,"ok":true,"loaded":true})", kBadJson,
              R"({"ok":false,"error":"bad-request","message":"unknown op 'poke': status, send or read"})"},
             SplitLines(output), "serve with its standard error beside its output");
  DeleteFileA(requests.c_str());

  // A library that did not open its channel: status says so, commands are refused.
  SetScript("open_fail=6");
  Bridge notLoaded;
  if (!StartLoaded(&notLoaded)) return;
  CheckExchanges(
      notLoaded,
      {{R"({"id":1,"op":"status"})", R"({"id":1,"ok":true,"loaded":false})", {}},
       {R"({"id":2,"op":"read","address":96,"command":16})",
        R"({"id":2,"ok":false,"error":"not-loaded","message":"ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open"})",
        {}}});
  CHECK_EQ(0, End(notLoaded));
}

// The bridge calls the DLL, so the command lock holds it back like any client: while this
// process owns the lock a send waits, and goes out once it is released.
void ServeLock() {
  CHECK(SetDriverReady());
  SetScript("reply.10=aabbcc");
  Bridge bridge;
  if (!StartLoaded(&bridge)) return;
  CHECK(NextReply(bridge, 0) == "(no reply)");  // nothing without a request
  HANDLE lock = CreateMutexA(nullptr, FALSE, kLockName);
  CHECK(lock && WaitForSingleObject(lock, 0) == WAIT_OBJECT_0);
  const LONG mark = LastSeq();
  CHECK(Write(bridge, "{\"id\":1,\"op\":\"send\",\"address\":96,\"command\":32,\"data\":[1]}\n"));
  CHECK(NextReply(bridge, 2000) == "(no reply)");
  CHECK_EQ(0, EntriesAfter(mark).size());
  ReleaseMutex(lock);
  CHECK(NextReply(bridge) == R"({"id":1,"ok":true})");
  CheckLines({"S 60 03", "S 60 20", "S 60 01", "S 60 df"}, BusSince(mark), "send after release");
  CloseHandle(lock);
  CHECK_EQ(0, End(bridge));
}

}  // namespace e2e
