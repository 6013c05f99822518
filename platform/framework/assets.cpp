/*
 * Maps a request URI to a path in the embedded asset table, and unpacks and types what is found
 * there. `asset_path_for_uri` yields the decoded absolute path that `find_asset` compares with the
 * table's keys. The functions keep no state, and they report bad input through an empty or null
 * result.
 */
#include "platform/framework/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/framework/origin.h"

namespace mirelo::framework {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two more characters: "%4" stops here, while "%41" gives 4 * 16 + 1 = 65, 'A'.
    // Output is not decoded again, so "%2541" becomes "%41".
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string asset_path_for_uri(std::string_view uri) {
  if (!is_app_uri(uri)) return {};
  std::string_view rest = uri.substr(kAppOrigin.size());
  // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto decoded = percent_decode(rest);
  if (!decoded) return {};
  std::string path = decoded->empty() ? "/" : *decoded;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return {};
  // Segment by segment: "." and ".." never name an asset.
  std::size_t start = 1;
  // Works on decoded text: "/a/%2e%2e/b" has become "/a/../b" and is refused at its second
  // segment. With `<=`, a trailing slash yields one last empty segment, which is allowed.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return {};
    start = end + 1;
  }
  if (path == "/") path = "/index.html";
  return path;
}

const EmbeddedAsset* find_asset(AssetTable table, std::string_view path) {
  auto it = std::find_if(table.begin(), table.end(), [&](const EmbeddedAsset& a) { return path == a.path; });
  return it == table.end() ? nullptr : &*it;
}

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t decoded_size = out.size();
  auto* target = reinterpret_cast<uint8_t*>(out.data());
  // An empty file still decodes (to nothing); give the decoder a valid pointer all the same.
  uint8_t scratch = 0;
  if (out.empty()) target = &scratch;
  // `decoded_size` goes in as the room available and comes back as the bytes written. Data that is
  // too long fails to decode, and data that is too short fails the size comparison.
  if (BrotliDecoderDecompress(asset.size, asset.data, &decoded_size, target) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded_size != asset.raw_size) {
    return std::nullopt;
  }
  return out;
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  std::size_t slash = path.rfind('/');
  // The dot is sought in the last segment only, so "/v1.2/readme" has no extension. "/app.min.JS"
  // gives ".JS", lowered to ".js" for the lookup.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace mirelo::framework
