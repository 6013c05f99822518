#pragma once
// Posting one envelope to the reporting service over libcurl. HTTPS with the peer and host
// verified; plain HTTP only to a literal loopback address and only when the caller allows it
// (the loopback stand-in of the tests). Every post is bounded in time and can be cancelled.

#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

#include "src/telemetry/dsn.h"

namespace mirelo::telemetry {

using Json = nlohmann::ordered_json;

struct TransportOptions {
  long connect_timeout_ms = 3000;
  long total_timeout_ms = 5000;
  bool allow_loopback_http = false;
};

enum class SendResult { Sent, Refused, Failed, NotPermitted, Cancelled };

// The envelope of one event: header line, item header, the event's JSON text.
std::string make_envelope(const Json& event, const Dsn& dsn);

// True when the transport may connect to this DSN under these options.
bool transport_permits(const Dsn& dsn, const TransportOptions& options);

SendResult post_envelope(const Dsn& dsn, const std::string& envelope, const TransportOptions& options,
                         const std::atomic<bool>& cancel);

}  // namespace mirelo::telemetry
