#include "serve.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <vector>

#include "command_line.h"
#include "messages.h"
#include "serve_json.h"

namespace h8cmd::serve {

namespace {

std::string Text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A reply's id, as JSON text: "" for none (the request had none), "null" for a line
// whose id could not be read.
using IdText = std::string;
const IdText kNoId;
const IdText kUnreadId = "null";

// The reply line: id first, so that the text of a numeric id goes in exactly as it came.
std::string Text(const IdText& id, const Json& reply) {
  const std::string rest = Text(reply);
  if (id.empty()) return rest;
  return "{\"id\":" + id + (rest.size() > 2 ? "," : "") + rest.substr(1);
}

// The first nesting depth above the limit, outside strings; the parser itself has no
// limit, and printing a deep id back would recurse as deep.
bool NestsTooDeep(const std::string& line) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : line) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string Failure(const IdText& id, const char* error, const std::string& message) {
  Json reply;
  reply["ok"] = false;
  reply["error"] = error;
  reply["message"] = message;
  return Text(id, reply);
}

// A field that must be an integer from 0 to 255.
bool ByteValue(const Json& value, std::uint8_t* byte) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > 0xFF) return false;
    *byte = static_cast<std::uint8_t>(v);
    return true;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < 0 || v > 0xFF) return false;
    *byte = static_cast<std::uint8_t>(v);
    return true;
  }
  return false;  // floats, booleans, strings, ...
}

struct Request {
  std::string op;
  std::uint8_t address = 0;
  std::uint8_t command = 0;
  std::uint8_t data[H8_MAX_DATA] = {};
  std::size_t count = 0;
};

// The fields of each op, for the checks and for the message that names them. A field's
// second name is the one of h8cmd's --json lines, taken as well ("cmd" for "command").
struct Field {
  const char* name;
  const char* otherName;  // nullptr: none
};
constexpr Field kCommonFields[] = {{"id", nullptr}, {"op", nullptr}};
constexpr Field kCallFields[] = {{"address", nullptr}, {"command", "cmd"}};
constexpr Field kSendField = {"data", nullptr};

std::vector<Field> FieldsOf(const std::string& op) {
  std::vector<Field> fields(std::begin(kCommonFields), std::end(kCommonFields));
  if (op == "status") return fields;
  fields.insert(fields.end(), std::begin(kCallFields), std::end(kCallFields));
  if (op == "send") fields.push_back(kSendField);
  return fields;
}

bool AllowedField(const std::string& op, const std::string& field) {
  for (const Field& known : FieldsOf(op))
    if (field == known.name || (known.otherName && field == known.otherName)) return true;
  return false;
}

// "id, op, address, command (or cmd)": what the op takes, as an error message lists it.
std::string FieldList(const std::string& op) {
  std::string list;
  for (const Field& field : FieldsOf(op)) {
    if (!list.empty()) list += ", ";
    list += field.name;
    if (field.otherName) list += std::string(" (or ") + field.otherName + ")";
  }
  return list;
}

// A send's data bytes: an array of at most 253 byte values, or the same as a string of
// hex pairs, as h8cmd's --json lines write them ("0102").
bool CheckData(const Json& data, Request* request, std::string* message) {
  if (data.is_string()) {
    const std::string& hex = data.get_ref<const std::string&>();
    if (hex.size() % 2 != 0 || hex.size() / 2 > H8_MAX_DATA) {
      *message = "'data' as a string must be hex pairs, at most " + std::to_string(H8_MAX_DATA) +
                 " of them, such as '0102'";
      return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      std::uint32_t byte = 0;
      if (ParseNumber("0x" + hex.substr(i, 2), 0xFF, &byte) != Number::kOk) {
        *message = "'data' as a string must be hex pairs, not '" + hex.substr(i, 2) + "'";
        return false;
      }
      request->data[request->count++] = static_cast<std::uint8_t>(byte);
    }
    return true;
  }
  if (!data.is_array()) {
    *message = "'data' must be an array of integers from 0 to 255, or a string of hex pairs";
    return false;
  }
  if (data.size() > H8_MAX_DATA) {
    *message = "'data' has " + std::to_string(data.size()) + " bytes, at most " +
               std::to_string(H8_MAX_DATA);
    return false;
  }
  for (const auto& item : data) {
    if (!ByteValue(item, &request->data[request->count])) {
      *message = "'data' item " + std::to_string(request->count) +
                 " must be an integer from 0 to 255";
      return false;
    }
    ++request->count;
  }
  return true;
}

// Checks the request's fields; on a bad one returns false with the message.
bool Check(const Json& object, Request* request, std::string* message) {
  const auto op = object.find("op");
  if (op == object.end()) {
    *message = "missing field 'op' (status, send or read)";
    return false;
  }
  if (!op->is_string()) {
    *message = "'op' must be a string: status, send or read";
    return false;
  }
  request->op = op->get<std::string>();
  if (request->op != "status" && request->op != "send" && request->op != "read") {
    *message = "unknown op '" + request->op + "': status, send or read";
    return false;
  }
  for (const auto& field : object.items()) {
    if (!AllowedField(request->op, field.key())) {
      *message = "unknown field '" + field.key() + "' for op " + request->op + ": it takes " +
                 FieldList(request->op);
      return false;
    }
  }
  if (request->op == "status") return true;
  std::uint8_t* const bytes[] = {&request->address, &request->command};
  for (int i = 0; i < 2; ++i) {
    const Field& field = kCallFields[i];
    auto value = object.find(field.name);
    const auto other = field.otherName ? object.find(field.otherName) : object.end();
    const std::string names = std::string("'") + field.name + "'" +
                              (field.otherName ? std::string(" (or '") + field.otherName + "')"
                                               : "");
    if (value != object.end() && other != object.end()) {
      *message = std::string("'") + field.name + "' and '" + field.otherName +
                 "' are one field: give one of them";
      return false;
    }
    if (value == object.end()) value = other;
    if (value == object.end()) {
      *message = "missing field " + names;
      return false;
    }
    if (!ByteValue(*value, bytes[i])) {
      *message = names + " must be an integer from 0 to 255";
      return false;
    }
  }
  const auto data = object.find("data");
  return data == object.end() || CheckData(*data, request, message);  // absent: no data bytes
}

// Makes the call and answers with its outcome.
std::string Call(const Request& request, const zelh8w::Exports& dll, const IdText& id) {
  Json reply;
  const bool loaded = dll.loaded() == 1;
  if (request.op == "status") {
    reply["ok"] = true;
    reply["loaded"] = loaded;
    return Text(id, reply);
  }
  if (!loaded) return Failure(id, "not-loaded", kNotLoadedMessage);
  if (request.op == "send") {
    if (dll.send(request.address, request.command, request.data,
                 static_cast<int32_t>(request.count)) != 1)
      return Failure(id, "call-failed", "the send-with-data call answered 0");
    reply["ok"] = true;
    return Text(id, reply);
  }
  std::uint8_t buffer[H8_MAX_PAYLOAD];
  int32_t count = -1;
  if (dll.read(request.address, request.command, buffer, &count) != 1)
    return Failure(id, "call-failed", "the send-then-read call answered 0");
  // The DLL promises 0 to 126; a length outside that is not handed on.
  if (count < 0 || count > H8_MAX_PAYLOAD)
    return Failure(id, "call-failed",
                   "the send-then-read call gave a payload length of " + std::to_string(count));
  reply["ok"] = true;
  reply["data"] = Json::array();
  for (int32_t i = 0; i < count; ++i) reply["data"].push_back(buffer[i]);
  // The same bytes under the names of h8cmd's --json lines.
  reply["length"] = count;
  reply["payload"] = HexBytes(buffer, static_cast<std::size_t>(count), true);
  return Text(id, reply);
}

enum class LineRead { kLine, kTooLong, kEnd };

// One line without its end ("\n" or "\r\n"); at most kMaxLineBytes of it are kept.
LineRead ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  bool any = false;
  bool overflow = false;
  int c;
  while ((c = std::getc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() <= kMaxLineBytes) line->push_back(static_cast<char>(c));
    else overflow = true;
  }
  if (!any) return LineRead::kEnd;
  if (!overflow && !line->empty() && line->back() == '\r') line->pop_back();
  return overflow || line->size() > kMaxLineBytes ? LineRead::kTooLong : LineRead::kLine;
}

}  // namespace

std::string Reply(const std::string& line, const zelh8w::Exports& dll) {
  if (NestsTooDeep(line))
    return Failure(kUnreadId, "bad-json",
                   "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  // The parser would take a NUL byte for the end of its input and ignore the rest.
  ParsedLine parsed;
  if (line.find('\0') != std::string::npos || !ParseLine(line, &parsed))
    return Failure(kUnreadId, "bad-json", "not a JSON value");
  const Json& request = parsed.value;
  if (!request.is_object()) return Failure(kNoId, "bad-request", "a request is a JSON object");

  IdText id = kNoId;
  const auto given = request.find("id");
  if (parsed.duplicateInId) id = kUnreadId;  // which of two ids would be the one?
  else if (!parsed.idNumber.empty()) id = parsed.idNumber;
  else if (given != request.end()) id = Text(*given);
  // Which of the two values was meant is anyone's guess: refuse rather than pick one.
  if (!parsed.duplicateKey.empty())
    return Failure(id, "bad-request", "key '" + parsed.duplicateKey + "' given twice");
  Request checked;
  std::string message;
  if (!Check(request, &checked, &message)) return Failure(id, "bad-request", message);
  return Call(checked, dll, id);
}

std::string LineTooLongReply() {
  return Failure(kUnreadId, "bad-json",
                 "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

void Serve(std::FILE* in, std::FILE* out, const zelh8w::Exports& dll) {
  std::string line;
  for (;;) {
    const LineRead read = ReadLine(in, &line);
    if (read == LineRead::kEnd) return;
    std::string reply;
    if (read == LineRead::kTooLong) {
      reply = LineTooLongReply();
    } else {
      // The last guard between a request and a crash; the fuzzer calls Reply bare.
      try {
        reply = Reply(line, dll);
      } catch (const std::exception& e) {
        reply = Failure(kUnreadId, "bad-request", std::string("cannot handle it: ") + e.what());
      }
    }
    reply += '\n';
    if (std::fwrite(reply.data(), 1, reply.size(), out) != reply.size() || std::fflush(out) != 0)
      return;
  }
}

}  // namespace h8cmd::serve
