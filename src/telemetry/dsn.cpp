/*
 * Parses a DSN into its parts and builds the envelope URL and the authorization header from them.
 * parse_dsn cuts the text from left to right and gives up at the first part that doesn't fit, so
 * the other methods can join the parts without escaping.
 */
#include "src/telemetry/dsn.h"

#include <algorithm>

#include "src/version.h"

namespace mirelo::telemetry {
namespace {

// Unlike std::all_of, this refuses empty text, which is how a missing host or project id is
// caught.
bool all_of(std::string_view s, bool (*ok)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), ok);
}
bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '.' || c == '-' || c == ':' ||
         c == '[' || c == ']';
}
bool path_char(char c) { return host_char(c) || c == '/' || c == '_'; }

}  // namespace

std::string Dsn::envelope_url() const {
  return scheme + "://" + host + path + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header() const {
  return std::string("Sentry sentry_version=7, sentry_client=mirelo-native/") + kVersion +
         ", sentry_key=" + public_key;
}

bool Dsn::loopback() const {
  const std::string_view h(host);
  for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("[::1]")}) {
    // The equality test comes first, so the index after the prefix is within the text. A port
    // needs at least one digit, and a longer name that merely begins with the address is no match.
    if (h == name ||
        (h.starts_with(name) && h[name.size()] == ':' && all_of(h.substr(name.size() + 1), digit))) {
      return true;
    }
  }
  return false;
}

std::optional<Dsn> parse_dsn(std::string_view text) {
  Dsn dsn;
  dsn.text = std::string(text);
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "https" && dsn.scheme != "http") return std::nullopt;
  std::string_view rest = text.substr(scheme_end + 3);
  const auto at = rest.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view key = rest.substr(0, at);
  if (key.size() != 32 || !all_of(key, lower_hex)) return std::nullopt;
  dsn.public_key = std::string(key);
  rest = rest.substr(at + 1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!all_of(host, host_char)) return std::nullopt;
  dsn.host = std::string(host);
  std::string_view path = rest.substr(slash);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The last slash parts folder and id: "/a/b/42/" has lost its final slash and gives "/a/b" and
  // "42", while "/42" gives an empty folder. A lone "/" leaves no id and is refused.
  const auto last = path.rfind('/');
  const std::string_view id = path.substr(last + 1);
  const std::string_view folder = path.substr(0, last);
  if (!all_of(id, digit) || (!folder.empty() && !all_of(folder, path_char))) return std::nullopt;
  dsn.project_id = std::string(id);
  dsn.path = std::string(folder);
  return dsn;
}

}  // namespace mirelo::telemetry
