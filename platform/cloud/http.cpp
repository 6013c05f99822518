/*
 * Runs one blocking HTTP exchange on a libcurl handle that belongs to the calling thread. The
 * request becomes handle options, and while the transfer runs, libcurl calls back to append body
 * bytes and to ask whether to stop. The outcome is then folded into a transport value, so a
 * failure comes back in the response. An HTTP error status still counts as a completed exchange.
 */
#include "platform/cloud/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mirelo::cloud {
namespace {

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Sink {
  std::string* body;
  std::size_t max;
  bool overflow = false;
};

// Returning a count other than the one offered makes libcurl fail the transfer. With max 100 and
// 90 bytes held, 10 more fit, while 11 set overflow and none of them are stored.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, n);
  return n;
}

// A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which transport_of reports as
// Cancelled. A null flag means the exchange cannot be cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

// Global set-up must finish before the first handle is made, whichever thread comes first. The
// handle is freed when its thread ends.
CURL* thread_handle() {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  thread_local std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  return handle.get();
}

HttpResponse::Transport transport_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpResponse::Transport::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpResponse::Transport::Timeout;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return HttpResponse::Transport::Reset;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpResponse::Transport::Cancelled;
    default:
      return HttpResponse::Transport::Other;
  }
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
  HttpResponse response;
  CURL* curl = thread_handle();
  if (curl == nullptr) {
    response.transport = HttpResponse::Transport::Other;
    response.detail = "curl_easy_init failed";
    return response;
  }
  // Clears the previous request's options, such as the no-body mode of a HEAD, but keeps open
  // connections for reuse.
  curl_easy_reset(curl);
  char error[CURL_ERROR_SIZE] = {0};
  Sink sink{&response.body, request.max_body};
  std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!request.body.empty()) {
    headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for time-outs, which is unsafe with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // Progress calls are off by default; without this the cancel flag would not be read.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
  if (!request.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A PUT or POST without a body, like the one that creates a database, still sends an explicit
  // length of zero.
  if (!request.body.empty() || request.method == "PUT" || request.method == "POST") {
    // libcurl does not copy these bytes, so request.body must stay unchanged until the transfer
    // ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  const CURLcode code = curl_easy_perform(curl);
  // Stays 0 when no response arrived, and may be set even if the transfer failed later, so check
  // ok() first.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // The login must not outlive the exchange in a handle kept for the thread.
  curl_easy_setopt(curl, CURLOPT_USERNAME, "");
  curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
  if (code != CURLE_OK) {
    // The size limit surfaces as a write error, which transport_of would call Other, so overflow
    // is tested first.
    response.transport = sink.overflow ? HttpResponse::Transport::TooLarge : transport_of(code);
    response.detail = error[0] != '\0' ? error : curl_easy_strerror(code);
    response.body.clear();
  }
  return response;
}

}  // namespace mirelo::cloud
