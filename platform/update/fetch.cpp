/*
 * Performs a GET with libcurl one hop at a time. fetch checks an address, sets up a new easy
 * handle and Transfer for it, and has perform drive the handle until it ends or a cancel wakes it.
 * Meanwhile on_body hands the chunks of a 2xx answer to the caller's sink and notes in the
 * Transfer why it stopped; fetch reads those notes before curl's own result. A redirect goes round
 * the loop again with the new address, and nothing else carries over between hops.
 */
#include "platform/update/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mirelo::platform::update {

namespace {

struct UrlParts {
  std::string scheme, host, path;
};

// Flags of 0 make an address without a scheme fail instead of getting a guessed one. Only the path
// is decoded: "/dl/a%20b.zip" comes out as "/dl/a b.zip".
std::optional<UrlParts> url_parts(const std::string& url) {
  const std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts out;
  const std::pair<CURLUPart, std::string*> parts[] = {
      {CURLUPART_SCHEME, &out.scheme}, {CURLUPART_HOST, &out.host}, {CURLUPART_PATH, &out.path}};
  for (const auto& [part, into] : parts) {
    char* text = nullptr;
    const CURLUcode rc =
        curl_url_get(handle.get(), part, &text, part == CURLUPART_PATH ? CURLU_URLDECODE : 0);
    if (rc != CURLUE_OK) return std::nullopt;
    *into = text;
    curl_free(text);
  }
  return out;
}

// One hop's state, which on_body reaches through CURLOPT_WRITEDATA. The callback can only tell
// curl to stop, so it leaves the reason in too_large or sink_error.
struct Transfer {
  CURL* curl;
  const FetchSpec* spec;
  std::uintmax_t received = 0;
  bool started = false;
  bool too_large = false;
  std::string sink_error;
  std::optional<std::uintmax_t> length;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Claiming these bytes as consumed lets the transfer end normally; a smaller count would fail it
  // with a write error, and fetch would not get to read the redirect.
  if (status < 200 || status >= 300) return n;  // a redirect's or error page's body: not ours
  if (!t->started) {
    t->started = true;
    curl_off_t len = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    // curl answers -1 when the server names no length; `length` then stays empty and only the
    // running count below bounds the body.
    if (len >= 0) t->length = static_cast<std::uintmax_t>(len);
    if (t->length && *t->length > t->spec->max_bytes) {
      t->too_large = true;
      return 0;
    }
    if (t->spec->started) t->spec->started(t->length);
  }
  // Counted before the sink sees the chunk, so the sink never gets more than max_bytes: with a
  // limit of 10 and 8 received, a chunk of 4 makes 12 and is refused whole.
  t->received += n;
  if (t->received > t->spec->max_bytes) {
    t->too_large = true;
    return 0;
  }
  t->sink_error = t->spec->sink(data, n);
  return t->sink_error.empty() ? n : 0;
}

// Global setup runs once per process, even when several threads make their first fetch together.
std::once_flag curl_once;

using EasyPtr = std::unique_ptr<CURL, void (*)(CURL*)>;
using MultiPtr = std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)>;

// Runs one transfer through a multi handle, so a cancel can wake the wait; answers curl's
// result, or nothing when cancelled.
std::optional<CURLcode> perform(CURL* easy, Cancel* cancel) {
  MultiPtr multi(curl_multi_init(), &curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  std::optional<CURLcode> result;
  {
    // Declared after `multi` and closed in an inner scope, so the waker is gone before the handle
    // it points at is freed. It is registered before the first cancelled() check: an earlier
    // cancel is seen by that check, a later one wakes the poll.
    const Cancel::Watch watch(cancel, [m = multi.get()] { curl_multi_wakeup(m); });
    int running = 1;
    while (running > 0) {
      if (cancel != nullptr && cancel->cancelled()) break;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) break;
      // Bounded: curl's own timeouts are checked at least this often.
      if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    }
  }
  // The easy handle belongs to the caller and must leave the multi handle before either is cleaned
  // up.
  curl_multi_remove_handle(multi.get(), easy);
  // A cancel wins even over a transfer that has just finished.
  if (cancel != nullptr && cancel->cancelled()) return std::nullopt;
  return result.value_or(CURLE_FAILED_INIT);
}

}  // namespace

bool address_allowed(const std::string& url, bool loopback_http) {
  const auto parts = url_parts(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  // The host is compared as text, with the brackets curl keeps around an IPv6 address; "localhost"
  // is therefore refused.
  return loopback_http && parts->scheme == "http" && (parts->host == "127.0.0.1" || parts->host == "[::1]");
}

std::string url_file_name(const std::string& url) {
  const auto parts = url_parts(url);
  if (!parts) return {};
  const auto slash = parts->path.rfind('/');
  return slash == std::string::npos ? parts->path : parts->path.substr(slash + 1);
}

std::string fetch(const Settings& settings, const FetchSpec& spec) {
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Cancel* cancel = settings.cancel.get();
  std::string url = spec.url;
  // Six requests at most: the first address and up to five redirects.
  for (int hop = 0; hop < 6; ++hop) {
    if (cancel != nullptr && cancel->cancelled()) return kCancelledText;
    if (!address_allowed(url, settings.loopback_http)) {
      return "error sending request for url (" + url + "): only https addresses are accepted";
    }
    const EasyPtr curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return "error sending request for url (" + url + "): the network library did not start";
    Transfer t{curl.get(), &spec};
    char error[CURL_ERROR_SIZE] = {};
    if (spec.reset) spec.reset();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, settings.loopback_http ? "http,https" : "https");
    // curl must not follow redirects itself, or the next address would skip address_allowed at the
    // top of the loop.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, settings.limits.connect_timeout_s);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, settings.limits.stall_timeout_s);
    if (spec.total_timeout_s > 0) curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, spec.total_timeout_s);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Mirelo-updater");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    const std::optional<CURLcode> rc = perform(curl.get(), cancel);
    if (!rc) return kCancelledText;
    // These two come before the check of rc: stopping from on_body makes curl report a mere write
    // error, which would hide the real reason.
    if (t.too_large) return std::string(kManifestInvalid) + ": the answer is larger than allowed";
    if (!t.sink_error.empty()) return t.sink_error;
    if (*rc != CURLE_OK) {
      return "error sending request for url (" + url + "): " + (error[0] ? error : curl_easy_strerror(*rc));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      // curl resolves a relative Location against the current address. The text belongs to the
      // handle, so it is copied into `url` before this hop's handle goes away. A 3xx without a
      // target, such as 304, ends as an error.
      curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &next);
      if (!next) return "Download request failed with status code " + std::to_string(status);
      url = next;
      continue;
    }
    if (status < 200 || status >= 300) {
      return "Download request failed with status code " + std::to_string(status);
    }
    if (t.length && t.received != *t.length) {
      return "error sending request for url (" + url + "): the answer ended early";
    }
    return {};
  }
  return "error sending request for url (" + spec.url + "): too many redirects";
}

}  // namespace mirelo::platform::update
