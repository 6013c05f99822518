#pragma once
// The web assets embedded in the executable, Brotli-compressed, keyed by absolute web path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirelo::framework {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/..."
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;
};

using AssetTable = std::span<const EmbeddedAsset>;

// The web path a request URI of the app's scheme names: query and fragment dropped, "%XX"
// decoded, "/" meaning "/index.html". Empty when the URI is not of the app's origin or its path
// tries to climb out of the web root.
std::string asset_path_for_uri(std::string_view uri);

const EmbeddedAsset* find_asset(AssetTable table, std::string_view path);

// %XX sequences decoded; nothing when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view text);

// The asset's original bytes; nothing when the stored data does not decode to its recorded size.
std::optional<std::string> decompress(const EmbeddedAsset& asset);

// MIME type by file extension (with charset for texts); "application/octet-stream" otherwise.
std::string mime_type_for(std::string_view path);

}  // namespace mirelo::framework
