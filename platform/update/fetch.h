#pragma once
// One GET for the updater over libcurl: https only (plain http to a loopback address in test
// builds), each redirect's address checked before it is followed, the answer's size and time
// bounded, and a cancel heard at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/update/settings.h"

namespace mirelo::platform::update {

struct FetchSpec {
  std::string url;
  std::uintmax_t max_bytes = 0;
  long total_timeout_s = 0;  // 0: no bound of its own beyond the stall rule
  // Before each attempt (a redirect starts the body anew).
  std::function<void()> reset;
  // The final answer's body, chunk by chunk; a non-empty answer stops the transfer with it.
  std::function<std::string(const char*, std::size_t)> sink;
  // Once, with the length the server names, before the first chunk.
  std::function<void(std::optional<std::uintmax_t>)> started;
};

// The first manifest error's text; every manifest failure answer starts with it.
inline constexpr const char* kManifestInvalid = "Could not fetch a valid release JSON from the remote";

// Empty on success, else why not.
std::string fetch(const Settings& settings, const FetchSpec& spec);

// The address rule: https, or in test builds plain http to a loopback address.
bool address_allowed(const std::string& url, bool loopback_http);

// The last segment of the address's path, decoded; empty when it has none.
std::string url_file_name(const std::string& url);

}  // namespace mirelo::platform::update
