#pragma once
// The crash-report project key of this build: "https://<public key>@<ingest host>/<project id>".

#include <optional>
#include <string>
#include <string_view>

namespace mirelo::telemetry {

struct Dsn {
  std::string text;        // as given, handed unchanged to the web view
  std::string scheme;      // "https", or "http" (accepted by the transport only for loopback)
  std::string public_key;  // 32 lower-case hexadecimal digits
  std::string host;        // host, with ":port" when given
  std::string path;        // the folder before the project id, "" or "/a/b"
  std::string project_id;  // decimal

  // Where envelopes are posted.
  std::string envelope_url() const;
  // The value of the X-Sentry-Auth header.
  std::string auth_header() const;
  // True when the host is a literal loopback address (127.0.0.1 or [::1]).
  bool loopback() const;
};

// Parses a DSN; nothing when it is malformed. Hosts and keys are checked character by character,
// so no parsed part can carry a header break or a second URL into the request.
std::optional<Dsn> parse_dsn(std::string_view text);

}  // namespace mirelo::telemetry
