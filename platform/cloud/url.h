#pragma once
// Building the server's URLs from outside texts: record names and database names never change
// which resource a request reaches.

#include <optional>
#include <string>
#include <string_view>

namespace mirelo::cloud {

// Every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX, so "/", "..", "?" and "#"
// in a record name stay inside one path segment.
std::string percent_encode(std::string_view text);

// The server's rule for database names: a lower-case letter first, then lower-case letters,
// digits and _ $ ( ) + - /, at most 238 characters.
bool valid_database_name(std::string_view name);

// Nothing when the server URL may carry the login: https, or plain http to a loopback host
// (127.0.0.0/8, ::1, localhost). Otherwise the reason in English, for the log. A URL with a
// login, a query or a fragment of its own is refused too.
std::optional<std::string> server_url_problem(const std::string& url);

// Whether the URL asks for plain http to a host other than this computer: the refusal the user
// is told about in its own words.
bool plain_http_elsewhere(const std::string& url);

// The server URL without trailing slashes, then "/" and the encoded database name.
std::string database_url(std::string_view server, std::string_view database);

}  // namespace mirelo::cloud
