#pragma once
// The framework's view of a command's outcome: a JSON value, or an error text. Kept separate
// from the host's own answer type so this layer depends on nothing above it.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace mirelo::framework {

using Json = nlohmann::ordered_json;

// How a successful value is held. A large text (a data file, a backup, an inbox) is kept as the
// bytes it already is, so the bulk lane hands it to the page without building a JSON value or
// escaping it, and nothing parses it on the main thread.
enum class ValueForm {
  Json,      // `value`
  Text,      // the text `raw` (valid UTF-8, checked by whoever made the response)
  JsonText,  // the JSON text `raw` of the value (well-formed JSON, checked by whoever made it)
};

struct Response {  // NOLINT(bugprone-exception-escape): copying a JSON value may throw bad_alloc
  bool ok = true;
  Json value;
  std::string error;
  ValueForm form = ValueForm::Json;
  std::string raw;

  static Response success(Json v) { return Response{true, std::move(v), {}, ValueForm::Json, {}}; }
  static Response failure(std::string text) {
    return Response{false, nullptr, std::move(text), ValueForm::Json, {}};
  }
  static Response text(std::string utf8) {
    return Response{true, nullptr, {}, ValueForm::Text, std::move(utf8)};
  }
  static Response json_text(std::string json) {
    return Response{true, nullptr, {}, ValueForm::JsonText, std::move(json)};
  }
};

// The reply text the page's bridge script reads: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
// Invalid UTF-8 inside texts is replaced rather than thrown, and U+0000 is escaped, so the text
// can always be handed to the script engine as a C string.
std::string encode_reply(const Response& response);

// A reply of the bulk lane: `kind` tells the page how to read `body` ("text": the value is the
// body itself; "json": the body is the value's JSON text; "envelope": the body is encode_reply's
// text, which also carries every error).
struct BulkReply {
  const char* kind;
  std::string body;
};
BulkReply encode_bulk_reply(Response response);

}  // namespace mirelo::framework
