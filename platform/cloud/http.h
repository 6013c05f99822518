#pragma once
// One HTTP exchange over libcurl, bounded in time and in size. Certificates are always verified;
// only http and https are spoken and redirects are never followed, so a server cannot send the
// login elsewhere.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace mirelo::cloud {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;  // sent as application/json when not empty
  std::string user;
  std::string password;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds timeout{60000};   // the whole exchange
  std::size_t max_body = 64u << 20;           // a longer answer is cut off as too_large
  const std::atomic<bool>* cancel = nullptr;  // set to abort an exchange in flight
};

struct HttpResponse {
  enum class Transport { Ok, Connect, Timeout, Reset, TooLarge, Cancelled, Other };
  Transport transport = Transport::Ok;
  long status = 0;
  std::string body;
  std::string detail;  // curl's description when the exchange failed

  [[nodiscard]] bool ok() const { return transport == Transport::Ok; }
};

// Makes the exchange on a connection kept per thread.
HttpResponse http_send(const HttpRequest& request);

}  // namespace mirelo::cloud
