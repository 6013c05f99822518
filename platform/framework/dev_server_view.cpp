#include "platform/framework/dev_server_view.h"

#include "platform/common/locale_source.h"
#include "platform/common/log.h"
#include "platform/framework/dev_server.h"
#include "platform/framework/origin.h"

namespace mirelo::framework {

namespace {

// Never an empty window, nor the embedded page in the server's place.
gboolean on_load_failed(WebKitWebView* view, const char* uri, const GError* error,
                        const std::string& origin) {
  if (uri == nullptr || error == nullptr || !is_uri_of(uri, origin)) return FALSE;
  // A load that a newer one or the navigation policy stopped is no missing server.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) != FALSE ||
      error->domain == WEBKIT_POLICY_ERROR) {
    return FALSE;
  }
  platform::log_line("framework", dev_server_missing_log(origin, error->message));
  const std::string page =
      dev_server_missing_page(origin, platform::prefers_english(platform::preferred_languages()));
  webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
  return TRUE;
}

}  // namespace

void say_when_dev_server_missing(WebKitWebView* view, const std::string& origin) {
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView* failed, WebKitLoadEvent, const char* uri, GError* error,
                                  gpointer data) -> gboolean {
                     return on_load_failed(failed, uri, error, *static_cast<const std::string*>(data));
                   }),
                   const_cast<std::string*>(&origin));
}

}  // namespace mirelo::framework
