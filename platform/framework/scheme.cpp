/*
 * Answers requests on the app's own scheme from the assets embedded in the program.
 * register_app_scheme gives WebKit a callback and a heap-held SchemeServer; a request goes to the
 * intercept first and, when that declines, to serve, which turns the URI into a path, finds and
 * decompresses the asset, and finishes the request with a response or an error. The intercept is
 * moved into the SchemeServer, while the config is only referenced.
 */
#include "platform/framework/scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/common/glib_ptr.h"
#include "platform/framework/origin.h"

namespace mirelo::framework {

namespace {

void serve(WebKitURISchemeRequest* request, const AppConfig& config) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = asset_path_for_uri(uri != nullptr ? uri : "");
  const EmbeddedAsset* asset = path.empty() ? nullptr : find_asset(config.assets, path);
  std::optional<std::string> body = asset != nullptr ? decompress(*asset) : std::nullopt;
  // An empty path, an unknown asset and a failed decompression all end here, with the same
  // not-found error.
  if (!body) {
    platform::ErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  gsize size = body->size();
  // The stream can be read after `body` is gone, so it gets its own copy. g_bytes_new_take
  // releases that copy with g_free, which is why it comes from g_memdup2.
  platform::BytesPtr bytes(g_bytes_new_take(g_memdup2(body->data(), size), size));
  platform::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  platform::GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  std::string type = mime_type_for(path);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", config.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

namespace {

struct SchemeServer {
  const AppConfig& config;
  SchemeIntercept intercept;
};

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AppConfig& config, SchemeIntercept intercept) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  std::string scheme(kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer data) {
        const auto* server = static_cast<const SchemeServer*>(data);
        // An empty intercept is allowed: the request then goes straight to the assets.
        if (server->intercept && server->intercept(request)) return;
        serve(request, server->config);
      },
      std::make_unique<SchemeServer>(SchemeServer{config, std::move(intercept)}).release(),
      +[](gpointer data) { std::unique_ptr<SchemeServer> drop(static_cast<SchemeServer*>(data)); });
}

}  // namespace mirelo::framework
