#pragma once
// What a command body hands back to the dispatcher: a JSON value, or an error text.
// Errors are always texts (already in the UI language), never objects.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace mirelo {

using Json = nlohmann::ordered_json;

class Answer {
 public:
  static Answer value(Json v) { return {true, std::move(v), {}}; }
  static Answer null() { return {true, nullptr, {}}; }
  static Answer error(std::string text) { return {false, nullptr, std::move(text)}; }

  bool ok() const { return ok_; }
  const Json& json() const { return value_; }
  const std::string& error_text() const { return error_; }

 private:
  Answer(bool ok, Json v, std::string e) : ok_(ok), value_(std::move(v)), error_(std::move(e)) {}
  bool ok_;
  Json value_;
  std::string error_;
};

}  // namespace mirelo
