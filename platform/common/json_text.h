#pragma once
// Reading JSON texts that come from outside the process (script messages, data and schedule
// files, sync and backup texts): bounded nesting and lone UTF-16 surrogates repaired first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mirelo::platform {

// Deeper documents are refused before any recursive parse or copy can exhaust the stack. Nothing
// this application writes nests beyond a dozen levels.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when arrays and objects nest no deeper than max_depth (brackets inside strings ignored).
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Replaces each \uXXXX escape of an unpaired UTF-16 surrogate with \ufffd. A web page can send
// such texts (JavaScript strings are UTF-16), and the parser would refuse the whole document for
// one bad character.
std::string repair_lone_surrogate_escapes(std::string_view text);

// The same JSON text in ASCII: every character beyond ASCII written as its \uXXXX escape (a pair
// of them beyond the first plane), which a parser reads as the same value. A web page holds a
// text with one character beyond Latin-1 at two bytes a character, so a data file of mostly
// ASCII with a few Chinese titles arrives at half the size this way. Nothing when the text is
// ASCII already, when the escapes would make it larger than that two-byte form or longer than
// max_units, or when an escape would follow a lone backslash (`\é`: the text is broken, and
// the escape would turn it into a different valid one). The input must be valid UTF-8.
std::optional<std::string> ascii_json_text(std::string_view valid_utf8, std::size_t max_units);

// Parses outside JSON: discarded (is_discarded()) when too deep or malformed, never throws.
template <typename Json>
Json parse_outside_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  if (!json_depth_within(text, max_depth)) return Json(Json::value_t::discarded);
  return Json::parse(repair_lone_surrogate_escapes(text), nullptr, /*allow_exceptions=*/false);
}

}  // namespace mirelo::platform
