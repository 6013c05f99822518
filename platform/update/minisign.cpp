/*
 * Reads minisign keys and signatures and checks a package file against them with libsodium.
 * parse_public_key supplies the key, signature_text unwraps the manifest's field, and verify_file
 * takes both results. It checks the signature's layout and key id first, then reads the file, and
 * finally tests the file's signature, the signature over the trusted comment and the comment's
 * wording, in that order.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace mirelo::platform::update {

namespace {

// Decoding never lengthens the text, so its size is enough for the buffer. With no end pointer
// given, libsodium fails on trailing characters instead of ignoring them. Empty text decodes to
// zero bytes, which the callers' size checks refuse.
std::optional<std::vector<unsigned char>> base64(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The pieces are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two, as "a\nb" does.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// sodium_init answers 1 when it has already run, so repeated calls are fine and only a negative
// result is a failure.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view text) {
  if (!ensure_sodium()) return std::nullopt;
  std::string_view line;
  for (auto l : lines(text)) {
    l = trim(l);
    if (l.empty() || l.rfind("untrusted comment:", 0) == 0) continue;
    // A second key line makes the text ambiguous, so it is refused rather than one of them picked.
    if (!line.empty()) return std::nullopt;
    line = l;
  }
  auto raw = base64(line);
  // 42 bytes: 2 for the algorithm, 8 for the key id, 32 for the key, which gives the offsets 2 and
  // 10 below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::optional<std::string> signature_text(const std::string& field) {
  if (field.rfind("untrusted comment:", 0) == 0) return field;
  if (!ensure_sodium()) return std::nullopt;
  std::string decoded(field.size(), '\0');
  std::size_t len = 0;
  // Whitespace is skipped here, so base64 wrapped over several lines decodes too. The decoded text
  // is not examined; verify_file judges its layout.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), field.data(),
                        field.size(), " \n\r\t", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  decoded.resize(len);
  return decoded;
}

std::string verify_file(const PublicKey& key, std::string_view signature_text,
                        const std::filesystem::path& file, std::uintmax_t max_bytes,
                        std::string_view trusted_comment, const Cancel* cancel) {
  if (!ensure_sodium()) return "signature check unavailable: libsodium did not start";
  const auto all = lines(signature_text);
  // The trim also takes the space after the colon when the trusted comment is empty, so such a
  // signature counts as malformed.
  if (all.size() < 4 || all[0].rfind("untrusted comment:", 0) != 0 ||
      trim(all[2]).rfind("trusted comment: ", 0) != 0) {
    return "signature file is malformed";
  }
  const auto sig = base64(trim(all[1]));
  const std::string_view trusted = trim(all[2]).substr(std::strlen("trusted comment: "));
  const auto global = base64(trim(all[3]));
  // 74 bytes: 2 for the algorithm, 8 for the key id, 64 for the signature, which therefore starts
  // at offset 10.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return "signature file is malformed";
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return "signature algorithm is not supported";
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) {
    return "signature was made with a different key than the one trusted";
  }

  std::ifstream in(file, std::ios::binary);
  if (!in) return "signature check could not read the package";
  // Holds what the signature covers: the whole file in the legacy form, only the 64-byte digest in
  // the prehashed one.
  std::vector<unsigned char> message;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::uintmax_t total = 0;
  std::vector<char> buf(1 << 16);
  while (in) {
    if (cancel != nullptr && cancel->cancelled()) {
      return std::string("signature check stopped: ") + kCancelledText;
    }
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    total += n;
    // Counted while reading, so in the legacy form `message` cannot grow past max_bytes.
    if (total > max_bytes) return "signature check refused a package over the size limit";
    const auto* bytes = reinterpret_cast<const unsigned char*>(buf.data());
    if (prehashed) {
      crypto_generichash_update(&state, bytes, n);
    } else {
      message.insert(message.end(), bytes, bytes + n);
    }
  }
  // The last read sets both the end and fail flags, so only bad() tells a read error from a normal
  // end.
  if (in.bad()) return "signature check could not read the package";
  if (prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  }
  if (crypto_sign_verify_detached(sig->data() + 10, message.data(), message.size(), key.key.data()) != 0) {
    return "signature verification failed: the package does not match its signature";
  }
  // The second signature covers the 64 signature bytes followed by the comment's text without its
  // prefix, so a comment cannot be moved to another package's signature.
  std::vector<unsigned char> signed_comment(sig->begin() + 10, sig->end());
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return "signature verification failed: the trusted comment does not match its signature";
  }
  // Signed, but for another version or file: installing it would let an old package pass for a
  // new one.
  if (trusted != trusted_comment) {
    return "signature refused: its trusted comment does not name this version and package file";
  }
  return {};
}

}  // namespace mirelo::platform::update
