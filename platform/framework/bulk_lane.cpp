#include "platform/framework/bulk_lane.h"

#include <charconv>
#include <random>

#include "platform/framework/assets.h"
#include "platform/framework/commands.h"

namespace mirelo::framework {

std::string new_channel_token() {
  // std::random_device reads the kernel's random source on Linux.
  std::random_device source;
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (int i = 0; i < 8; ++i) {
    std::uint32_t word = source();
    for (int nibble = 0; nibble < 8; ++nibble) {
      token.push_back(kHex[word & 0xFU]);
      word >>= 4U;
    }
  }
  return token;
}

bool same_token(std::string_view expected, std::string_view given) {
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    differ |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return differ == 0;
}

std::optional<std::string> decode_bulk_envelope(const char* header) {
  if (header == nullptr) return std::nullopt;
  const std::string_view text(header);
  if (text.empty() || text.size() > kMaxBulkEnvelopeBytes * 3) return std::nullopt;
  std::optional<std::string> out = percent_decode(text);
  // A NUL would cut the text short for the JSON reader, so it is refused with the rest.
  if (!out || out->find('\0') != std::string::npos) return std::nullopt;
  if (out->size() > kMaxBulkEnvelopeBytes) return std::nullopt;
  return out;
}

std::size_t bulk_length_hint(const char* header) {
  if (header == nullptr) return 0;
  const std::string_view text(header);
  std::uintmax_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
  return whole && size <= kMaxBulkBodyBytes ? static_cast<std::size_t>(size) : 0;
}

std::string bulk_refusal_text(std::string_view command, BulkBody::Refusal refusal) {
  switch (refusal) {
    case BulkBody::Refusal::TooLarge:
      return invalid_args(command, "the text is larger than 512 MB");
    case BulkBody::Refusal::NotUtf8:
      return invalid_args(command, "the text is not valid UTF-8");
    case BulkBody::Refusal::Unreadable:
      return invalid_args(command, "the text could not be read");
    case BulkBody::Refusal::None:
      break;
  }
  return {};
}

}  // namespace mirelo::framework
