/*
 * Checks the pieces that decide what the app's own pages may load: which addresses belong to the
 * app, which stored asset an address names, how that asset is unpacked and labelled, and the
 * security policy's text. In use an address becomes a path, the path is looked up in a table, and
 * the entry found is decompressed. Each stage has its own form of refusal, which the tests pin
 * down: an empty path, a null entry or an empty optional. The tests build their own small table
 * and share no state, so their order does not matter.
 */
#include "platform/framework/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/csp.h"
#include "platform/framework/origin.h"

namespace mirelo::framework {
namespace {

// Packs a text the way the table's entries are stored. `size` goes in as the buffer's capacity and
// comes back as the number of bytes written, so the final resize cuts off the unused rest.
std::vector<unsigned char> brotli(const std::string& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// The host must be exactly "localhost", followed by the end, "/", "?" or "#". A longer host that
// merely begins that way is refused, and so is one with a port or a user name.
TEST(AppOrigin, OnlyTheAppSchemeOriginCounts) {
  struct Case {
    const char* uri;
    bool app;
  } cases[] = {
      {"mirelo://localhost/index.html", true},
      {"mirelo://localhost", true},
      {"mirelo://localhost/?x=1", true},
      {"mirelo://localhost#top", true},
      {"mirelo://localhost.evil.example/index.html", false},
      {"mirelo://localhost:8080/index.html", false},
      {"mirelo://user@localhost/index.html", false},
      {"mirelo://other/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.app) << c.uri;
}

// An empty path means refused. Query and fragment are cut off and escapes decoded, so "a%20b.png"
// becomes "a b.png". Dot segments are refused, not resolved, even when written as "%2e%2e"; a zero
// byte or an incomplete escape is refused too.
TEST(AssetPath, MapsRequestUrisToWebPaths) {
  struct Case {
    const char* uri;
    const char* path;
  } cases[] = {
      {"mirelo://localhost/index.html", "/index.html"},
      {"mirelo://localhost/", "/index.html"},
      {"mirelo://localhost", "/index.html"},
      {"mirelo://localhost/assets/app-1a2b.js?v=3#x", "/assets/app-1a2b.js"},
      {"mirelo://localhost/assets/a%20b.png", "/assets/a b.png"},
      {"mirelo://localhost/assets/../index.html", ""},
      {"mirelo://localhost/assets/%2e%2e/index.html", ""},
      {"mirelo://localhost/./index.html", ""},
      {"mirelo://localhost/a%00b", ""},
      {"mirelo://localhost/bad%zz", ""},
      {"mirelo://localhost/trailing%2", ""},
      {"https://example.com/index.html", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_path_for_uri(c.uri), c.path) << c.uri;
}

TEST(Assets, DecompressesWhatWasStoredAndRefusesDamage) {
  std::string html = "<!doctype html><html lang=\"zh-CN\"><title>Mirelo</title></html>";
  auto packed = brotli(html);
  auto empty = brotli("");
  // Two bytes short, so the stream breaks off before its end.
  std::vector<unsigned char> damaged(packed.begin(), packed.end() - 2);
  // The entries point into the vectors above, which must therefore outlive the table. The last one
  // is a sound stream whose recorded size is one too large, which has to be refused as well.
  const EmbeddedAsset table[] = {
      {"/index.html", packed.data(), packed.size(), html.size()},
      {"/empty.txt", empty.data(), empty.size(), 0},
      {"/damaged.js", damaged.data(), damaged.size(), html.size()},
      {"/wrong-size.css", packed.data(), packed.size(), html.size() + 1},
  };
  const EmbeddedAsset* index = find_asset(table, "/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(decompress(*index), html);
  // An empty file unpacks to an empty text, which is a success and differs from the missing value
  // that damage gives.
  EXPECT_EQ(decompress(*find_asset(table, "/empty.txt")), "");
  EXPECT_FALSE(decompress(*find_asset(table, "/damaged.js")).has_value());
  EXPECT_FALSE(decompress(*find_asset(table, "/wrong-size.css")).has_value());
  EXPECT_EQ(find_asset(table, "/missing.js"), nullptr);
  // Lookup is by the exact stored path, leading slash included.
  EXPECT_EQ(find_asset(table, "index.html"), nullptr);
}

// Extensions match in either case, as ".PNG" shows. Only the last path segment is searched for
// one: the dot in "/assets.d/file" belongs to a folder, so the general binary type is used.
TEST(Assets, MimeTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-9f.js", "text/javascript; charset=utf-8"},
      {"/assets/index-9f.css", "text/css; charset=utf-8"},
      {"/assets/mascot-dark.PNG", "image/png"},
      {"/assets/spring.jpg", "image/jpeg"},
      {"/assets/spring.webp", "image/webp"},
      {"/assets/icon.svg", "image/svg+xml"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

TEST(ContentSecurityPolicy, DirectivesInOrderWithConnectSources) {
  EXPECT_EQ(content_security_policy({}),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'");
  // One entry may bring several sources separated by spaces, and they are appended as given. An
  // empty entry, as from a setting left blank, adds nothing, not even a second space.
  EXPECT_EQ(content_security_policy({"https://*.ingest.example.io https://*.ingest.us.example.io", "",
                                     "https://stats.example.org"}),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self' "
            "https://*.ingest.example.io https://*.ingest.us.example.io https://stats.example.org");
  // A build setting cannot open a directive of its own.
  EXPECT_EQ(content_security_policy({"https://a.example; script-src *"}),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'");
}

}  // namespace
}  // namespace mirelo::framework
