#pragma once
// The framework's view of a command's outcome: a JSON value, or an error text. Kept separate
// from the host's own answer type so this layer depends on nothing above it.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace mirelo::framework {

using Json = nlohmann::ordered_json;

struct Response {  // NOLINT(bugprone-exception-escape): copying a JSON value may throw bad_alloc
  bool ok = true;
  Json value;
  std::string error;

  static Response success(Json v) { return Response{true, std::move(v), {}}; }
  static Response failure(std::string text) { return Response{false, nullptr, std::move(text)}; }
};

// The reply text the page's bridge script reads: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
// Invalid UTF-8 inside texts is replaced rather than thrown, and U+0000 is escaped, so the text
// can always be handed to the script engine as a C string.
std::string encode_reply(const Response& response);

}  // namespace mirelo::framework
