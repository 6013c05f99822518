#include "platform/common/utf8.h"

#include <cstdint>
#include <cstring>

namespace mirelo::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed prefix starting at `at`: the whole sequence when it is valid,
// otherwise the maximal subpart that could still have begun a valid one (0 for a bad lead byte).
struct Scan {
  std::size_t length;
  bool valid;
};

Scan scan(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    return {1, true};
  }
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead == 0xE0) {
    need = 3;
    lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 3;
  } else if (lead == 0xED) {
    need = 3;
    hi = 0x9F;
  } else if (lead == 0xF0) {
    need = 4;
    lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 4;
  } else if (lead == 0xF4) {
    need = 4;
    hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t got = 1;
  while (got < need && at + got < s.size()) {
    const std::uint8_t b = byte(at + got);
    const bool in_range = got == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) {
      break;
    }
    ++got;
  }
  return {got, got == need};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // Data files and bulk texts are mostly ASCII: eight bytes at a time until a byte with its top
  // bit set, so a document of many megabytes is checked in a few milliseconds.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (std::size_t i = 0; i < bytes.size();) {
    if (i + 8 <= bytes.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const Scan s = scan(bytes, i);
    if (!s.valid) {
      return false;
    }
    i += s.length;
  }
  return true;
}

std::size_t utf16_length(std::string_view valid_utf8) {
  // One unit per character, which is one per byte that does not continue a sequence, and a
  // second one for each four-byte character (a surrogate pair).
  std::size_t units = 0;
  for (const char c : valid_utf8) {
    const auto byte = static_cast<unsigned char>(c);
    units += static_cast<std::size_t>((byte & 0xC0U) != 0x80U) + static_cast<std::size_t>(byte >= 0xF0U);
  }
  return units;
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Scan s = scan(bytes, i);
    if (s.valid) {
      out.append(bytes.substr(i, s.length));
    } else {
      out.append(kReplacement);
    }
    i += s.length;
  }
  return out;
}

}  // namespace mirelo::platform
