#pragma once
// Checking minisign signatures (Ed25519) with libsodium: the legacy form signs the file itself,
// the prehashed form its BLAKE2b-512 digest; both carry a trusted comment signed together with
// the file's signature.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/update/cancel.h"

namespace mirelo::platform::update {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The key file's text (its comment line optional) or just its base64 line.
std::optional<PublicKey> parse_public_key(std::string_view text);

// Empty when `file` carries a good signature by `key` whose trusted comment is exactly
// `trusted_comment`; otherwise why not. Every such text contains the word "signature". The
// check is given up when `cancel` (may be null) is cancelled.
std::string verify_file(const PublicKey& key, std::string_view signature_text,
                        const std::filesystem::path& file, std::uintmax_t max_bytes,
                        std::string_view trusted_comment, const Cancel* cancel = nullptr);

// The signature file's text from the manifest's field, which holds it as is or in base64.
std::optional<std::string> signature_text(const std::string& field);

}  // namespace mirelo::platform::update
