// h8cmd serve's request handling against stand-in exports: each request line, the exact
// reply line, and the exact calls that reached the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "h8cmd/command_line.h"
#include "h8cmd/serve.h"

namespace {

using zelh8w::Exports;

// What the stand-in exports answer, and what they were asked.
struct Stand {
  int32_t loaded = 1;
  int32_t sendResult = 1;
  int32_t readResult = 1;
  std::vector<std::uint8_t> payload = {16, 239, 0};
  int32_t count = -1;  // -1: the payload's size
  std::vector<std::string> calls;
};
Stand stand;

std::string Hex(const std::uint8_t* bytes, int32_t count) {
  std::string text;
  char pair[4];
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += (i ? " " : "") + std::string(pair);
  }
  return text;
}

int32_t Loaded() {
  stand.calls.push_back("loaded");
  return stand.loaded;
}

int32_t Send(int32_t address, int32_t command, const std::uint8_t* data, int32_t count) {
  stand.calls.push_back("send " + std::to_string(address) + " " + std::to_string(command) + " " +
                        std::to_string(count) + " [" + Hex(data, count) + "]");
  return stand.sendResult;
}

int32_t Read(int32_t address, int32_t command, std::uint8_t* buffer, int32_t* count) {
  stand.calls.push_back("read " + std::to_string(address) + " " + std::to_string(command));
  if (stand.readResult != 1) return stand.readResult;
  for (std::size_t i = 0; i < stand.payload.size(); ++i) buffer[i] = stand.payload[i];
  *count = stand.count >= 0 ? stand.count : static_cast<int32_t>(stand.payload.size());
  return 1;
}

constexpr Exports kExports{Loaded, Send, Read};

struct Case {
  std::string request;
  std::string reply;
  std::vector<std::string> calls;
  Stand script;  // answers; its calls are ignored
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.request.substr(0, 80); }

std::string ByteList(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i);
  return text;
}

std::string CountingHex(int n, bool compact = false) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  std::string hex = Hex(bytes.data(), n);
  if (compact) hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  return hex;
}

std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string BadRequest(const std::string& id, const std::string& message) {
  return "{" + (id.empty() ? "" : "\"id\":" + id + ",") +
         "\"ok\":false,\"error\":\"bad-request\",\"message\":\"" + message + "\"}";
}

std::string BadJson(const std::string& message) {
  return "{\"id\":null,\"ok\":false,\"error\":\"bad-json\",\"message\":\"" + message + "\"}";
}

const std::string kByteRule = " must be an integer from 0 to 255";

// The stand-in's answers with one of them changed.
template <typename Value>
Stand With(Value Stand::*answer, Value value) {
  Stand changed;
  changed.*answer = value;
  return changed;
}

std::vector<Case> Cases() {
  const Stand notLoaded = With(&Stand::loaded, 0);
  const Stand sendFails = With(&Stand::sendResult, 0);
  const Stand readFails = With(&Stand::readResult, 0);
  const Stand longCount = With(&Stand::count, 127);
  const Stand noPayload = With(&Stand::payload, std::vector<std::uint8_t>{});
  std::vector<std::uint8_t> counting;
  for (int i = 0; i < 126; ++i) counting.push_back(static_cast<std::uint8_t>(i));
  const Stand fullPayload = With(&Stand::payload, counting);
  const std::vector<std::string> status = {"loaded"};
  const std::vector<std::string> none;
  std::vector<Case> cases = {
      // The three requests, as the protocol shows them.
      {R"({"id": 1, "op": "status"})", R"({"id":1,"ok":true,"loaded":true})", status, {}},
      {R"({"id": 2, "op": "send", "address": 96, "command": 26, "data": [1, 2]})",
       R"({"id":2,"ok":true})", {"loaded", "send 96 26 2 [01 02]"}, {}},
      {R"({"id": 3, "op": "read", "address": 96, "command": 16})",
       R"({"id":3,"ok":true,"data":[16,239,0],"length":3,"payload":"10ef00"})",
       {"loaded", "read 96 16"}, {}},
      // The names of h8cmd's --json lines: cmd for command, data as a hex string.
      {R"({"id":4,"op":"read","address":96,"cmd":16})",
       R"({"id":4,"ok":true,"data":[16,239,0],"length":3,"payload":"10ef00"})",
       {"loaded", "read 96 16"}, {}},
      {R"({"id":4,"op":"send","address":96,"cmd":26,"data":"01fF"})", R"({"id":4,"ok":true})",
       {"loaded", "send 96 26 2 [01 ff]"}, {}},
      {R"({"id":4,"op":"send","address":96,"command":26,"data":""})", R"({"id":4,"ok":true})",
       {"loaded", "send 96 26 0 []"}, {}},
      // The id: echoed as given, absent when absent.
      {R"({"op":"status"})", R"({"ok":true,"loaded":true})", status, {}},
      {R"({"op":"status","id":{"b":[true,null],"a":"x\u00e9"}})",
       R"({"id":{"b":[true,null],"a":"xé"},"ok":true,"loaded":true})", status, {}},
      {R"({"id":null,"op":"status"})", R"({"id":null,"ok":true,"loaded":true})", status, {}},
      {R"({"id":-1.5,"op":"status"})", R"({"id":-1.5,"ok":true,"loaded":true})", status, {}},
      {R"({"id":"a","op":"send","address":0,"command":255})", R"({"id":"a","ok":true})",
       {"loaded", "send 0 255 0 []"}, {}},
      {"{\"id\":7,\"op\":\"send\",\"address\":1,\"command\":2,\"data\":[" + ByteList(253) + "]}",
       R"({"id":7,"ok":true})", {"loaded", "send 1 2 253 [" + CountingHex(253) + "]"}, {}},
      {R"({"id":8,"op":"read","address":96,"command":16})", R"({"id":8,"ok":true,"data":[],"length":0,"payload":""})",
       {"loaded", "read 96 16"}, noPayload},
      {R"({"id":8,"op":"read","address":96,"command":16})",
       "{\"id\":8,\"ok\":true,\"data\":[" + ByteList(126) + "],\"length\":126,\"payload\":\"" +
           CountingHex(126, true) + "\"}",
       {"loaded", "read 96 16"},
       fullPayload},
      // A number as id comes back with exactly its text, however long.
      {R"({"id":123456789012345678901234567890,"op":"status"})",
       R"({"id":123456789012345678901234567890,"ok":true,"loaded":true})", status, {}},
      {R"({"id":-98765432109876543210987654321098765432109876543210,"op":"status"})",
       R"({"id":-98765432109876543210987654321098765432109876543210,"ok":true,"loaded":true})",
       status, {}},
      {R"({"id":18446744073709551616,"op":"status"})",
       R"({"id":18446744073709551616,"ok":true,"loaded":true})", status, {}},
      {R"({"id":-9223372036854775808,"op":"status"})",
       R"({"id":-9223372036854775808,"ok":true,"loaded":true})", status, {}},
      {R"({"op":"status","id":1E+2})", R"({"id":1E+2,"ok":true,"loaded":true})", status, {}},
      {"{\"id\":" + std::string(308, '9') + ",\"op\":\"status\"}",
       "{\"id\":" + std::string(308, '9') + ",\"ok\":true,\"loaded\":true}", status, {}},
      {"{\"id\":" + std::string(309, '9') + ",\"op\":\"status\"}", BadJson("not a JSON value"),
       none, {}},
      {R"({"id":0.10,"op":"poke"})", BadRequest("0.10", "unknown op 'poke': status, send or read"),
       none, {}},
      {R"({"id":{"id":1},"op":"status"})", R"({"id":{"id":1},"ok":true,"loaded":true})", status,
       {}},
      // What the library answers.
      {R"({"id":1,"op":"status"})", R"({"id":1,"ok":true,"loaded":false})", status, notLoaded},
      {R"({"id":1,"op":"read","address":96,"command":16})",
       R"({"id":1,"ok":false,"error":"not-loaded","message":"ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open"})",
       status, notLoaded},
      {R"({"id":1,"op":"send","address":96,"command":16})",
       R"({"id":1,"ok":false,"error":"call-failed","message":"the send-with-data call answered 0"})",
       {"loaded", "send 96 16 0 []"}, sendFails},
      {R"({"id":1,"op":"read","address":96,"command":16})",
       R"({"id":1,"ok":false,"error":"call-failed","message":"the send-then-read call answered 0"})",
       {"loaded", "read 96 16"}, readFails},
      {R"({"id":1,"op":"read","address":96,"command":16})",
       R"({"id":1,"ok":false,"error":"call-failed","message":"the send-then-read call gave a payload length of 127"})",
       {"loaded", "read 96 16"}, longCount},
      // Lines that are not JSON.
      {"not json", BadJson("not a JSON value"), none, {}},
      {"", BadJson("not a JSON value"), none, {}},
      {R"({"id":1,"op":"status"} {})", BadJson("not a JSON value"), none, {}},
      {R"({"id":1,"op":"status")", BadJson("not a JSON value"), none, {}},
      {"{\"id\":\"\xff\",\"op\":\"status\"}", BadJson("not a JSON value"), none, {}},
      {std::string("{\"id\":1,\"op\":\"status\"}\0", 23), BadJson("not a JSON value"), none, {}},
      {R"({"id":1e999,"op":"status"})", BadJson("not a JSON value"), none, {}},
      {"{\"op\":\"status\",\"id\":" + Nested(64, "") + "}", BadJson("nested deeper than 64 levels"),
       none, {}},
      {"{\"op\":\"status\",\"id\":" + Nested(63, "\"[[[\"") + "}",
       "{\"id\":" + Nested(63, "\"[[[\"") + ",\"ok\":true,\"loaded\":true}", status, {}},
      // JSON, but not a request.
      {"[1,2]", BadRequest("", "a request is a JSON object"), none, {}},
      {"5", BadRequest("", "a request is a JSON object"), none, {}},
      {R"({"id":5})", BadRequest("5", "missing field 'op' (status, send or read)"), none, {}},
      {R"({"id":5,"op":7})", BadRequest("5", "'op' must be a string: status, send or read"), none, {}},
      {R"({"id":5,"op":"poke"})", BadRequest("5", "unknown op 'poke': status, send or read"), none, {}},
      {R"({"id":5,"op":"status","address":1})",
       BadRequest("5", "unknown field 'address' for op status: it takes id, op"), none, {}},
      {R"({"id":5,"op":"read","address":1,"command":2,"data":[]})",
       BadRequest("5", "unknown field 'data' for op read: it takes id, op, address, command (or cmd)"), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"Data":[]})",
       BadRequest("5", "unknown field 'Data' for op send: it takes id, op, address, command (or cmd), data"), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"data":null})",
       BadRequest("5", "'data' must be an array of integers from 0 to 255, or a string of hex pairs"),
       none, {}},
      {R"({"id":5,"op":"read","address":1,"command":2,"cmd":2})",
       BadRequest("5", "'command' and 'cmd' are one field: give one of them"), none, {}},
      {R"({"id":5,"op":"read","address":1,"payload":"00"})",
       BadRequest("5", "unknown field 'payload' for op read: it takes id, op, address, command (or cmd)"),
       none, {}},
      // A key given twice, anywhere in the line: refused by name, never the last one taken.
      {R"({"op":"status","op":"read"})", BadRequest("", "key 'op' given twice"), none, {}},
      {R"({"id":5,"op":"read","address":96,"command":16,"address":97})",
       BadRequest("5", "key 'address' given twice"), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"data":[{"x":1,"y":2,"x":1}]})",
       BadRequest("5", "key 'x' given twice"), none, {}},
      {R"({"id":1,"op":"status","id":2})", BadRequest("null", "key 'id' given twice"), none, {}},
      {R"({"id":[{"a":1,"a":1}],"op":"status"})", BadRequest("null", "key 'a' given twice"), none,
       {}},
      {R"({"id":{"op":1},"op":"status","x":{"op":1}})",
       BadRequest("{\"op\":1}", "unknown field 'x' for op status: it takes id, op"), none, {}},
      {R"({"op":"status","op":"read")", BadJson("not a JSON value"), none, {}},
      {R"({"id":5,"op":"read","address":96})", BadRequest("5", "missing field 'command' (or 'cmd')"), none, {}},
      {R"({"id":5,"op":"send","command":1})", BadRequest("5", "missing field 'address'"), none, {}},
      {R"({"id":5,"op":"send","address":96,"command":1,"data":"010"})",
       BadRequest("5", "'data' as a string must be hex pairs, at most 253 of them, such as '0102'"),
       none, {}},
      {R"({"id":5,"op":"send","address":96,"command":1,"data":"01 2"})",
       BadRequest("5", "'data' as a string must be hex pairs, not ' 2'"), none, {}},
      {R"({"id":5,"op":"send","address":96,"command":1,"data":"0x"})",
       BadRequest("5", "'data' as a string must be hex pairs, not '0x'"), none, {}},
      {"{\"id\":5,\"op\":\"send\",\"address\":1,\"command\":2,\"data\":\"" +
           std::string(508, 'a') + "\"}",
       BadRequest("5", "'data' as a string must be hex pairs, at most 253 of them, such as '0102'"),
       none, {}},
      {"{\"id\":5,\"op\":\"send\",\"address\":1,\"command\":2,\"data\":[" + ByteList(254) + "]}",
       BadRequest("5", "'data' has 254 bytes, at most 253"), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"data":[1,256]})",
       BadRequest("5", "'data' item 1" + kByteRule), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"data":[-1]})",
       BadRequest("5", "'data' item 0" + kByteRule), none, {}},
      {R"({"id":5,"op":"send","address":1,"command":2,"data":[[1]]})",
       BadRequest("5", "'data' item 0" + kByteRule), none, {}},
  };
  // Values outside 0 to 255, or not integers, for either byte field.
  for (const char* field : {"address", "command"}) {
    for (const char* value : {"256", "-1", "96.0", "\"96\"", "true", "null", "[96]",
                              "4294967392", "-4294967200", "18446744073709551615",
                              "99999999999999999999"}) {
      const std::string other = std::string(field) == "address" ? "command" : "address";
      cases.push_back({"{\"id\":9,\"op\":\"read\",\"" + other + "\":1,\"" + field + "\":" +
                           value + "}",
                       BadRequest("9", other == "address" ? "'command' (or 'cmd')" + kByteRule
                                                          : "'address'" + kByteRule),
                       none, {}});
    }
  }
  return cases;
}

class ServeAnswers : public testing::TestWithParam<Case> {};

TEST_P(ServeAnswers, EachLineWithItsReplyAndNoOtherCall) {
  stand = GetParam().script;
  stand.calls.clear();
  EXPECT_EQ(h8cmd::serve::Reply(GetParam().request, kExports), GetParam().reply);
  EXPECT_EQ(stand.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Requests, ServeAnswers, testing::ValuesIn(Cases()));

// The stream: line ends, a line over the cap, a line without an end, then the end.
// The request line that --help shows is one that serve answers as a read.
TEST(Serve, TheHelpsRequestLineIsARead) {
  EXPECT_NE(h8cmd::Usage().find(std::string("\n  ") + h8cmd::kServeRequestExample + "\n"),
            std::string::npos);
  stand = Stand{};
  EXPECT_EQ(h8cmd::serve::Reply(h8cmd::kServeRequestExample, kExports),
            R"({"id":1,"ok":true,"data":[16,239,0],"length":3,"payload":"10ef00"})");
  EXPECT_EQ(stand.calls, (std::vector<std::string>{"loaded", "read 96 16"}));
}

TEST(Serve, AnswersEveryLineOfTheStreamAndGoesOn) {
  const std::string status = R"({"op":"status"})";
  std::string padded = status;
  padded.resize(h8cmd::serve::kMaxLineBytes, ' ');
  const std::string input = "{\"id\":1,\"op\":\"status\"}\r\n" + padded + "\n" + padded +
                            " \n" + std::string(3 * h8cmd::serve::kMaxLineBytes, 'x') +
                            "\n\n{\"id\":2,\"op\":\"read\",\"address\":96,\"command\":16}";
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  char* written = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&written, &size);
  ASSERT_TRUE(in && out);
  stand = Stand{};
  h8cmd::serve::Serve(in, out, kExports);
  std::fclose(in);
  std::fclose(out);
  const std::string tooLong = BadJson("line longer than 65536 bytes");
  EXPECT_EQ(std::string(written, size),
            "{\"id\":1,\"ok\":true,\"loaded\":true}\n"
            "{\"ok\":true,\"loaded\":true}\n" +
                tooLong + "\n" + tooLong + "\n" + BadJson("not a JSON value") +
                "\n{\"id\":2,\"ok\":true,\"data\":[16,239,0],\"length\":3,\"payload\":\"10ef00\"}\n");
  std::free(written);
}

// Output that can no longer be written ends the bridge: no reading on into the void.
TEST(Serve, StopsWhenItsOutputCannotBeWritten) {
  const std::string input = "{\"op\":\"status\"}\n{\"op\":\"status\"}\n{\"op\":\"status\"}\n";
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  std::FILE* out = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(in && out);
  stand = Stand{};
  h8cmd::serve::Serve(in, out, kExports);
  EXPECT_EQ(stand.calls, std::vector<std::string>{"loaded"});
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
