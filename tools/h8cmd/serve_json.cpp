#include "serve_json.h"

#include <set>
#include <vector>

namespace h8cmd::serve {

namespace {

// Builds the value as nlohmann's own DOM parser would, and watches keys and numbers.
class Reader : public nlohmann::json_sax<Json> {
 public:
  explicit Reader(ParsedLine* parsed) : parsed_(parsed) {}

  bool null() override { return Scalar(Json(nullptr)); }
  bool boolean(bool value) override { return Scalar(Json(value)); }
  bool number_integer(number_integer_t value) override {
    return Number(Json(value), std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Number(Json(value), std::to_string(value));
  }
  // Also an integer too long for 64 bits: the lexer hands it on as a double, with its text.
  bool number_float(number_float_t value, const string_t& text) override {
    return Number(Json(value), text);
  }
  bool string(string_t& value) override { return Scalar(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }  // not in JSON text

  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    Level& level = open_.back();
    const bool topLevelId = open_.size() == 1 && name == "id";
    if (!level.keys.insert(name).second && parsed_->duplicateKey.empty()) {
      parsed_->duplicateKey = name;
      parsed_->duplicateInId = topLevelId || InsideId();
    }
    nextIsId_ = topLevelId;
    slot_ = &(*level.container)[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Level {
    Json* container;
    std::set<std::string> keys;  // an object's keys so far
  };

  bool InsideId() const { return idDepth_ != 0 && open_.size() >= idDepth_; }

  // Where the next value goes: the root, the end of the open array, or the key just read.
  Json* Place(Json value) {
    if (open_.empty()) {
      parsed_->value = std::move(value);
      return &parsed_->value;
    }
    Json* container = open_.back().container;
    if (container->is_array()) {
      container->push_back(std::move(value));
      return &container->back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool Scalar(Json value) {
    nextIsId_ = false;
    Place(std::move(value));
    return true;
  }

  bool Number(Json value, const std::string& text) {
    if (nextIsId_) parsed_->idNumber = text;
    return Scalar(std::move(value));
  }

  bool Open(Json empty) {
    const bool id = nextIsId_;
    nextIsId_ = false;
    open_.push_back(Level{Place(std::move(empty)), {}});
    if (id) idDepth_ = open_.size();
    return true;
  }

  bool Close() {
    if (open_.size() == idDepth_) idDepth_ = 0;
    open_.pop_back();
    return true;
  }

  ParsedLine* parsed_;
  std::vector<Level> open_;
  Json* slot_ = nullptr;
  bool nextIsId_ = false;
  std::size_t idDepth_ = 0;  // the nesting depth of the id's own array or object; 0: none open
};

}  // namespace

bool ParseLine(const std::string& line, ParsedLine* parsed) {
  *parsed = ParsedLine{};
  Reader reader(parsed);
  return Json::sax_parse(line, &reader);
}

}  // namespace h8cmd::serve
