/*
 * Packs an event into a Sentry envelope and posts it once with libcurl, without retrying.
 * post_envelope first checks that the DSN's scheme is permitted, then blocks until the transfer
 * ends, a timeout expires or the cancel flag is seen. The outcome is reduced to a SendResult that
 * separates a network failure from an answer outside the 2xx range.
 */
#include "src/telemetry/transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mirelo::telemetry {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl treats any other count than the one it passed as a write error and fails the transfer.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

int check_cancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK, which becomes
  // Cancelled.
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

std::string make_envelope(const Json& event, const Dsn& dsn) {
  // Serialized first because the item header needs its byte length: {"event_id":"ab"} gives 17,
  // without the newline added after it. Invalid UTF-8 is replaced, where the default handler would
  // throw.
  const std::string body = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  const Json header = {{"event_id", event.value("event_id", "")}, {"dsn", dsn.text}};
  const Json item = {{"type", "event"}, {"length", body.size()}};
  return header.dump() + "\n" + item.dump() + "\n" + body + "\n";
}

bool transport_permits(const Dsn& dsn, const TransportOptions& options) {
  // Plain http needs both the option and a loopback host; https needs neither.
  return dsn.scheme == "https" || (dsn.scheme == "http" && options.allow_loopback_http && dsn.loopback());
}

SendResult post_envelope(const Dsn& dsn, const std::string& envelope, const TransportOptions& options,
                         const std::atomic<bool>& cancel) {
  if (!transport_permits(dsn, options)) return SendResult::NotPermitted;
  static std::once_flag global_init;
  // Global setup must precede any handle, and call_once keeps concurrent first posts from running
  // it twice.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return SendResult::Failed;
  curl_slist* raw_headers = curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
  // No "Expect: 100-continue" round trip: the body is small and sent at once.
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  raw_headers = curl_slist_append(raw_headers, ("X-Sentry-Auth: " + dsn.auth_header()).c_str());
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw_headers);
  const std::string url = dsn.envelope_url();
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, dsn.scheme == "https" ? "https" : "http");
  // A redirect is not followed, so it cannot carry the auth header to another host; a 302 ends as
  // Refused.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // "*" bypasses any proxy for a loopback host; the empty string overrides a no_proxy environment
  // variable.
  curl_easy_setopt(h, CURLOPT_NOPROXY, dsn.loopback() ? "*" : "");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // libcurl keeps this pointer without copying, so envelope must stay unchanged until the transfer
  // ends.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard_body);
  // Progress reporting is off by default, and check_cancel would then not be called.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &check_cancel);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_ABORTED_BY_CALLBACK) return SendResult::Cancelled;
  if (rc != CURLE_OK) return SendResult::Failed;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status < 300 ? SendResult::Sent : SendResult::Refused;
}

}  // namespace mirelo::telemetry
