/*
 * Judges a configured server URL and builds the text of request URLs. Both URL checks parse with
 * libcurl, read single parts through one helper and share the loopback test, so they agree on
 * which hosts count as this computer. Encoding and the database name rule work on plain bytes, and
 * nothing is kept between calls.
 */
#include "platform/cloud/url.h"

#include <curl/curl.h>

#include <memory>

namespace mirelo::cloud {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringFree {
  void operator()(char* p) const { curl_free(p); }
};

// An absent part makes curl_url_get return an error code, so nullopt covers "not in the URL" as
// well as a failure. libcurl allocated the text, so `owned` frees it once the copy is made.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlStringFree> owned(raw);
  return std::string(raw);
}

bool loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form: four decimal parts, the first 127.
  int parts = 0;
  std::size_t i = 0;
  std::string first;
  while (i <= host.size()) {
    std::size_t j = host.find('.', i);
    if (j == std::string::npos) j = host.size();
    const std::string piece = host.substr(i, j - i);
    if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    // At most three digits get here, so std::stoi can neither throw nor overflow.
    if (std::stoi(piece) > 255) return false;
    if (parts == 0) first = piece;
    ++parts;
    i = j + 1;
  }
  return parts == 4 && first == "127";
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // As unsigned char, a byte above 0x7F stays positive and both halves index kHex within 0 to 15.
  // "/" is 0x2F: 2 and 15 give "%2F".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

bool valid_database_name(std::string_view name) {
  if (name.empty() || name.size() > 238 || name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '(' ||
                    c == ')' || c == '+' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> server_url_problem(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return "the server is not a URL";
  }
  const auto scheme = part(parsed.get(), CURLUPART_SCHEME).value_or("");
  const auto host = part(parsed.get(), CURLUPART_HOST).value_or("");
  // Tested before the scheme, so an https URL with a login is refused too.
  if (part(parsed.get(), CURLUPART_USER) || part(parsed.get(), CURLUPART_PASSWORD)) {
    return "the server URL must not carry a login (use user and password)";
  }
  if (part(parsed.get(), CURLUPART_QUERY) || part(parsed.get(), CURLUPART_FRAGMENT)) {
    return "the server URL must not carry a query or fragment";
  }
  if (scheme == "https") return std::nullopt;
  if (scheme == "http" && loopback_host(host)) return std::nullopt;
  if (scheme == "http") return "plain http is only allowed to this computer (127.0.0.1, ::1); use https";
  return "the server URL must begin with https://";
}

bool plain_http_elsewhere(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  // A text that does not parse answers false here; server_url_problem has its own reason for it.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  return part(parsed.get(), CURLUPART_SCHEME).value_or("") == "http" &&
         !loopback_host(part(parsed.get(), CURLUPART_HOST).value_or(""));
}

std::string database_url(std::string_view server, std::string_view database) {
  std::string base(server);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + percent_encode(database);
}

}  // namespace mirelo::cloud
