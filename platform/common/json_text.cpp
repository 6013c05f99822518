#include "platform/common/json_text.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace mirelo::platform {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

namespace {

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4U;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code unit of a "\uXXXX" escape starting at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  return hex4(text, at + 2);
}

}  // namespace

std::string repair_lone_surrogate_escapes(std::string_view text) {
  if (text.find("\\u") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    const auto unit = escape_at(text, i);
    if (!unit || (!is_high(*unit) && !is_low(*unit))) {
      // Any other escape is copied whole so its second character is never read as a quote.
      out += c;
      if (i + 1 < text.size()) out += text[++i];
      continue;
    }
    if (is_high(*unit)) {
      const auto next = escape_at(text, i + 6);
      if (next && is_low(*next)) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    out += "\\ufffd";
    i += 5;
  }
  return out;
}

namespace {

// The length in bytes of the UTF-8 sequence its valid lead byte starts.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80U) return 1;
  if (lead < 0xE0U) return 2;
  if (lead < 0xF0U) return 3;
  return 4;
}

char32_t code_point(std::string_view s, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[at + i]));
  };
  if (length == 2) return ((byte(0) & 0x1FU) << 6U) | (byte(1) & 0x3FU);
  if (length == 3) return ((byte(0) & 0x0FU) << 12U) | ((byte(1) & 0x3FU) << 6U) | (byte(2) & 0x3FU);
  return ((byte(0) & 0x07U) << 18U) | ((byte(1) & 0x3FU) << 12U) | ((byte(2) & 0x3FU) << 6U) |
         (byte(3) & 0x3FU);
}

// 8 when the eight bytes from `at` are all ASCII, else 0.
std::size_t ascii_run(std::string_view s, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  if (at + 8 > s.size()) return 0;
  std::uint64_t word = 0;
  std::memcpy(&word, s.data() + at, sizeof word);
  return (word & kHighBits) == 0 ? 8 : 0;
}

void append_escape(std::string& out, char32_t unit) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\\u";
  for (unsigned shift = 12;; shift -= 4) {
    out += kHex[(unit >> shift) & 0xFU];
    if (shift == 0) break;
  }
}

}  // namespace

std::optional<std::string> ascii_json_text(std::string_view valid_utf8, std::size_t max_units) {
  // First the count: units the page would hold either way, and those beyond ASCII.
  std::size_t units = 0;
  std::size_t wide = 0;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < valid_utf8.size();) {
    // Eight ASCII bytes at a time, as a data file mostly is; one that ends in a backslash is
    // read byte by byte, so that the run of backslashes before the next character is counted.
    if (const std::size_t n = ascii_run(valid_utf8, i); n > 0 && valid_utf8[i + n - 1] != '\\') {
      units += n;
      backslashes = 0;
      i += n;
      continue;
    }
    const auto lead = static_cast<unsigned char>(valid_utf8[i]);
    const std::size_t length = sequence_length(lead);
    const std::size_t count = length == 4 ? 2 : 1;
    units += count;
    if (length > 1) {
      if (backslashes % 2 == 1) return std::nullopt;
      wide += count;
    }
    backslashes = lead == '\\' ? backslashes + 1 : 0;
    i += length;
  }
  const std::size_t escaped = units + 5 * wide;
  if (wide == 0 || escaped > 2 * units || escaped > max_units) return std::nullopt;

  std::string out;
  out.reserve(escaped);
  for (std::size_t i = 0; i < valid_utf8.size();) {
    std::size_t run = i;
    for (std::size_t n = ascii_run(valid_utf8, run); n > 0; n = ascii_run(valid_utf8, run)) run += n;
    while (run < valid_utf8.size() && static_cast<unsigned char>(valid_utf8[run]) < 0x80U) ++run;
    out.append(valid_utf8.substr(i, run - i));
    if (run == valid_utf8.size()) break;
    i = run;
    const std::size_t length = sequence_length(static_cast<unsigned char>(valid_utf8[i]));
    if (const char32_t c = code_point(valid_utf8, i, length); c < 0x10000U) {
      append_escape(out, c);
    } else {
      append_escape(out, 0xD800U + ((c - 0x10000U) >> 10U));
      append_escape(out, 0xDC00U + ((c - 0x10000U) & 0x3FFU));
    }
    i += length;
  }
  return out;
}

}  // namespace mirelo::platform
