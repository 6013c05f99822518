#pragma once
// Reading JSON texts that come from outside the process (script messages, data and schedule
// files, sync and backup texts): bounded nesting and lone UTF-16 surrogates repaired first.

#include <cstddef>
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

// Parses outside JSON: discarded (is_discarded()) when too deep or malformed, never throws.
template <typename Json>
Json parse_outside_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  if (!json_depth_within(text, max_depth)) return Json(Json::value_t::discarded);
  return Json::parse(repair_lone_surrogate_escapes(text), nullptr, /*allow_exceptions=*/false);
}

}  // namespace mirelo::platform
