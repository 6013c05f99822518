/*
 * The tests cover two steps an address goes through before a report is sent: parse_dsn turns the
 * text into an envelope URL or refuses it, and transport_permits then decides whether the parsed
 * address may be used under the given options. The second test feeds its hosts through parse_dsn
 * first, so it relies on the parser letting plain http through, even with the port "90a", and
 * leaving that refusal to the transport.
 */
#include "src/telemetry/dsn.h"

#include <gtest/gtest.h>

#include "src/telemetry/transport.h"

namespace mirelo::telemetry {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// The project number is the last path segment, and a path before it stays in front of "api":
// "/base/7/" becomes "/base/api/7/envelope/".
TEST(Dsn, ParsesTheProjectKey) {
  struct Case {
    std::string text;
    const char* url;  // nullptr: refused
  } cases[] = {
      {std::string("https://") + kKey + "@o1.ingest.example.io/4501",
       "https://o1.ingest.example.io/api/4501/envelope/"},
      {std::string("https://") + kKey + "@host:8443/base/7/", "https://host:8443/base/api/7/envelope/"},
      {std::string("http://") + kKey + "@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/"},
      {"", nullptr},
      {std::string("ftp://") + kKey + "@host/1", nullptr},
      {"https://ABCDEF0123456789abcdef0123456789@host/1", nullptr},
      {"https://short@host/1", nullptr},
      {std::string("https://") + kKey + "@host/abc", nullptr},
      {std::string("https://") + kKey + "@host", nullptr},
      {std::string("https://") + kKey + "@ho st/1", nullptr},
      {std::string("https://") + kKey + "@host\r\nX-Other: 1/1", nullptr},
  };
  for (const Case& c : cases) {
    const auto dsn = parse_dsn(c.text);
    if (c.url == nullptr) {
      EXPECT_FALSE(dsn) << c.text;
    } else {
      ASSERT_TRUE(dsn) << c.text;
      EXPECT_EQ(dsn->envelope_url(), c.url);
      EXPECT_EQ(dsn->text, c.text);
    }
  }
}

// Loopback is judged by the literal address: "localhost" is refused even with the option on, and
// so is "127.0.0.1.evil.io", which only begins like one.
TEST(Transport, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
  struct Case {
    const char* host;
    const char* scheme;
    bool allow;
    bool permitted;
  } cases[] = {
      {"sentry.example.io", "https", false, true}, {"sentry.example.io", "http", true, false},
      {"127.0.0.1:9000", "http", true, true},      {"127.0.0.1:9000", "http", false, false},
      {"[::1]:9000", "http", true, true},          {"127.0.0.1.evil.io", "http", true, false},
      {"localhost:9000", "http", true, false},     {"127.0.0.1:90a", "http", true, false},
  };
  for (const Case& c : cases) {
    const auto dsn = parse_dsn(std::string(c.scheme) + "://" + kKey + "@" + c.host + "/1");
    ASSERT_TRUE(dsn) << c.host;
    TransportOptions options;
    options.allow_loopback_http = c.allow;
    EXPECT_EQ(transport_permits(*dsn, options), c.permitted) << c.scheme << "://" << c.host;
  }
}

}  // namespace
}  // namespace mirelo::telemetry
