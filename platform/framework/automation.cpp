// Test builds only (compiled with MIRELO_TEST_HOOKS): letting WebKitWebDriver drive the main
// view, the first-paint mark, and closing and inspecting the window as a test would.

#include <array>
#include <charconv>
#include <ctime>
#include <string>

#include "platform/common/log.h"
#include "platform/framework/app_impl.h"
#include "platform/framework/first_paint_script.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/webkit_ptr.h"

namespace mirelo::framework {

namespace {

long long wall_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void App::request_close(const std::string& label) {
  invoke_on_main([impl = impl_.get(), label] {
    if (impl->window != nullptr && label == impl->config.main_window.label) {
      gtk_window_close(GTK_WINDOW(impl->window));
    }
  });
}

bool App::window_visible(const std::string& label) const {
  return impl_->window != nullptr && label == impl_->config.main_window.label &&
         gtk_widget_get_visible(impl_->window) != FALSE;
}

void App::Impl::watch_first_paint() {
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     if (event != WEBKIT_LOAD_FINISHED || impl->loaded_once) return;
                     impl->loaded_once = true;
                     impl->paint_mark();
                   }),
                   this);
}

// Reports, in wall-clock milliseconds, the first frame painted after the page has mounted its
// root view (or has no root to mount into).
void App::Impl::paint_mark() {
  webkit_web_view_call_async_javascript_function(
      view, MIRELO_FIRST_PAINT_SCRIPT, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        platform::ErrorOut error;
        platform::GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        platform::log_line("bench", "first-paint " + std::to_string(wall_clock_ms()));
      },
      nullptr);
}

// Only ever reached when the program was started for a driver: the context must allow automation
// before its first view exists, or the driver's session never gets a browsing context.
void App::Impl::allow_automation() {
  webkit_web_context_set_automation_allowed(context(), TRUE);
  g_signal_connect(context(), "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     static_cast<Impl*>(data)->on_automation_started(session);
                   }),
                   this);
}

void App::Impl::on_automation_started(WebKitAutomationSession* session) {
  ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config.product_name.c_str());
  // "major.minor.micro"; parts that cannot be read stay 0.
  std::array<unsigned, 3> parts{};
  const char* at = config.version.data();
  const char* end = at + config.version.size();
  for (unsigned& part : parts) {
    auto [next, error] = std::from_chars(at, end, part);
    if (error != std::errc() || next == end || *next != '.') break;
    at = next + 1;
  }
  webkit_application_info_set_version(info.get(), parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info.get());
  // The application has one window: the session drives the main view, created now if the driver
  // asks before the application has been activated.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* impl = static_cast<Impl*>(data);
                     impl->create_window();
                     return impl->view;
                   }),
                   this);
}

}  // namespace mirelo::framework
