#include "app.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

#include "bridge_script.h"
#include "csp.h"
#include "events.h"
#include "message_dialog.h"
#include "origin.h"

namespace mirelo::framework {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFree>;

#ifdef MIRELO_TEST_HOOKS
struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;
#endif

// Moves a closure onto the default main context; runs at once when already there.
void invoke_on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));  // owned by the source until destroy
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

#ifdef MIRELO_TEST_HOOKS
long long wall_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
#endif

}  // namespace

void validate_config(const AppConfig& config) {
  if (config.identifier.empty()) throw std::runtime_error("the application identifier is empty");
  if (!g_application_id_is_valid(config.identifier.c_str())) {
    throw std::runtime_error("the application identifier is not valid: " + config.identifier);
  }
  std::string entry = asset_path_for_uri(std::string(kAppOrigin) + "/" + config.main_window.url);
  if (entry.empty() || find_asset(config.assets, entry) == nullptr) {
    throw std::runtime_error("the embedded assets hold no " + config.main_window.url);
  }
  for (const EmbeddedAsset& asset : config.assets) {
    if (!decompress(asset)) throw std::runtime_error(std::string("embedded asset is corrupt: ") + asset.path);
  }
}

struct App::Impl {
  App* self = nullptr;
  AppConfig config;
  LaunchOptions options;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  CommandFactory commands;
  WindowEventHandler window_events;
  RunEventHandler run_events;
  std::unique_ptr<Invoker> invoker;
  Pool pool;

  GPtr<GtkApplication> application;
  GtkWidget* window = nullptr;    // owned by GTK's toplevel list; destroyed in ~App
  WebKitWebView* view = nullptr;  // owned by the window
  GPtr<WebKitUserContentManager> content;
  std::atomic<int> exit_status{0};
  bool setup_failed = false;
  bool activated = false;

  WebKitWebContext* context() { return webkit_web_context_get_default(); }
  void on_startup();
  void on_activate();
  void create_window();
  void serve(WebKitURISchemeRequest* request);
  void on_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void window_event(const WindowEvent& event) {
    if (window_events) window_events(*self, config.main_window.label, event);
  }
#ifdef MIRELO_TEST_HOOKS
  void paint_mark();
  bool loaded_once = false;
  void allow_automation();
  void on_automation_started(WebKitAutomationSession* session);
#endif
};

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

App::~App() {
  // Pending pool work answers (as cancelled) before the window and the view go away.
  impl_->pool.shutdown();
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

Pool& App::pool() { return impl_->pool; }
const AppConfig& App::config() const { return impl_->config; }
void App::run_on_main(std::function<void()> fn) { invoke_on_main(std::move(fn)); }

void App::show_main() {
  run_on_main([impl = impl_.get()] {
    if (impl->window == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(impl->window));
    gtk_widget_show_all(impl->window);
    gtk_window_present(GTK_WINDOW(impl->window));
  });
}

void App::hide_window(const std::string& label) {
  run_on_main([impl = impl_.get(), label] {
    if (impl->window != nullptr && label == impl->config.main_window.label) gtk_widget_hide(impl->window);
  });
}

void App::emit(std::string_view event, const Json& payload) {
  std::string script = event_script(event, payload);
  run_on_main([impl = impl_.get(), script = std::move(script)] {
    if (impl->view == nullptr) return;
    const char* uri = webkit_web_view_get_uri(impl->view);
    if (uri == nullptr || !is_app_uri(uri)) return;
    webkit_web_view_evaluate_javascript(impl->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void App::exit(int status) {
  impl_->exit_status = status;
  run_on_main([impl = impl_.get()] { g_application_quit(G_APPLICATION(impl->application.get())); });
}

#ifdef MIRELO_TEST_HOOKS
void App::request_close(const std::string& label) {
  run_on_main([impl = impl_.get(), label] {
    if (impl->window != nullptr && label == impl->config.main_window.label)
      gtk_window_close(GTK_WINDOW(impl->window));
  });
}

bool App::window_visible(const std::string& label) const {
  return impl_->window != nullptr && label == impl_->config.main_window.label &&
         gtk_widget_get_visible(impl_->window);
}
#endif

void App::Impl::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = asset_path_for_uri(uri != nullptr ? uri : "");
  const EmbeddedAsset* asset = path.empty() ? nullptr : find_asset(config.assets, path);
  std::optional<std::string> body = asset != nullptr ? decompress(*asset) : std::nullopt;
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = body->size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body->data(), size), size);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(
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

void App::Impl::on_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto held = std::make_shared<ReplyPtr>(webkit_script_message_reply_ref(reply));
  GPtr<JSCContext> js(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  auto shared_js = std::make_shared<GPtr<JSCContext>>(std::move(js));
  ReplyFn answer = [held, shared_js](Response response) {
    std::string text = encode_reply(response);
    invoke_on_main([held, shared_js, text = std::move(text)] {
      if (!*held) return;
      GPtr<JSCValue> result(jsc_value_new_string(shared_js->get(), text.c_str()));
      webkit_script_message_reply_return_value(held->get(), result.get());
      held->reset();
    });
  };
  // Only the main frame of the app's own origin may command the host: the bridge script is
  // injected there alone and every other origin is refused navigation.
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  if (uri == nullptr || !is_app_uri(uri)) {
    answer(Response::failure("commands are accepted only from the application's own page"));
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer(Response::failure("invalid command message"));
    return;
  }
  GString_ text(jsc_value_to_string(value));
  invoker->handle_message(text ? text.get() : "", answer);
}

gboolean App::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        std::fprintf(stderr, "[framework] navigation refused: %s\n", uri != nullptr ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

void App::Impl::create_window() {
  if (window != nullptr) return;
  window = gtk_application_window_new(application.get());
  gtk_window_set_title(GTK_WINDOW(window), config.main_window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.main_window.width, config.main_window.height);
  GdkGeometry hints{};
  hints.min_width = config.main_window.min_width;
  hints.min_height = config.main_window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  content.reset(webkit_user_content_manager_new());
  WebKitUserScript* script =
      webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  g_signal_connect(content.get(), "script-message-with-reply-received::mirelo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->on_script_message(value, reply);
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "mirelo", nullptr);

  gpointer created =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "user-content-manager", content.get(),
#ifdef MIRELO_TEST_HOOKS
                   // WebKit hands a driver only views made for it from the start.
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE,
#endif
                   nullptr);
  view = WEBKIT_WEB_VIEW(created);
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     return static_cast<Impl*>(data)->decide_policy(decision, type);
                   }),
                   this);
  g_signal_connect(
      view, "create",
      G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
      nullptr);
#ifdef MIRELO_TEST_HOOKS
  if (options.paint_mark) {
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto* impl = static_cast<Impl*>(data);
                       if (event != WEBKIT_LOAD_FINISHED || impl->loaded_once) return;
                       impl->loaded_once = true;
                       impl->paint_mark();
                     }),
                     this);
  }
#endif
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(
      window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        bool prevent = false;
        static_cast<Impl*>(data)->window_event({WindowEvent::Kind::CloseRequested, false, &prevent});
        return prevent ? TRUE : FALSE;
      }),
      this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* impl = static_cast<Impl*>(data);
                     impl->window = nullptr;
                     impl->view = nullptr;
                   }),
                   this);
  g_signal_connect(window, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->window_event({WindowEvent::Kind::Focus, true, nullptr});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->window_event({WindowEvent::Kind::Focus, false, nullptr});
                     return FALSE;
                   }),
                   this);

  std::string url = std::string(kAppOrigin) + "/" + config.main_window.url;
  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(window);
}

#ifdef MIRELO_TEST_HOOKS
// Reports, in wall-clock milliseconds, the first frame painted after the page has mounted its
// root view (or has no root to mount into).
void App::Impl::paint_mark() {
  static constexpr const char* kWaitForPaint =
      "return await new Promise(function (done) {"
      "  function frame() {"
      "    var root = document.getElementById('root');"
      "    if (!root || root.childElementCount > 0) requestAnimationFrame(function () { done(true); });"
      "    else requestAnimationFrame(frame);"
      "  }"
      "  requestAnimationFrame(frame);"
      "});";
  webkit_web_view_call_async_javascript_function(
      view, kWaitForPaint, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (error != nullptr) g_error_free(error);
        std::fprintf(stderr, "[bench] first-paint %lld\n", wall_clock_ms());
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
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  // Parts of the version that cannot be read stay 0.
  static_cast<void>(std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro));
  webkit_application_info_set_version(info.get(), major, minor, micro);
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

#endif

void App::Impl::on_startup() {
  // Closing the window only hides it; the application keeps running until asked to quit.
  g_application_hold(G_APPLICATION(application.get()));
#ifdef MIRELO_TEST_HOOKS
  if (options.automation) allow_automation();
#endif
  CommandTable framework_commands;
  for (auto& plugin : plugins) plugin->register_commands(framework_commands, *self);
  framework_commands.add(CommandSpec{
      kAppVersionCommand, {}, AtOnceBody{[this](const Json&) { return Response::success(config.version); }}});
  CommandTable app_commands = commands ? commands(*self) : CommandTable{};
  std::set<std::string, std::less<>> granted(config.granted.begin(), config.granted.end());
  invoker =
      std::make_unique<Invoker>(std::move(app_commands), std::move(framework_commands), std::move(granted));

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context());
  std::string scheme(kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context(), scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer data) { static_cast<Impl*>(data)->serve(request); }, this,
      nullptr);
  if (setup) {
    std::string error = setup(*self);
    if (!error.empty()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
      setup_failed = true;
      exit_status = 1;
      g_application_quit(G_APPLICATION(application.get()));
    }
  }
}

void App::Impl::on_activate() {
  if (setup_failed) return;
  if (!activated) {
    activated = true;
    create_window();
    if (run_events) run_events(*self, RunEvent::Ready);
    return;
  }
  // Activated again: another launch handed over to this instance.
  if (run_events) run_events(*self, RunEvent::Reopen);
}

int App::run(RunEventHandler handler) {
  impl_->run_events = std::move(handler);
  GApplication* app = G_APPLICATION(impl_->application.get());
  g_signal_connect(app, "startup",
                   G_CALLBACK(+[](GApplication*, gpointer data) { static_cast<Impl*>(data)->on_startup(); }),
                   impl_.get());
  g_signal_connect(app, "activate",
                   G_CALLBACK(+[](GApplication*, gpointer data) { static_cast<Impl*>(data)->on_activate(); }),
                   impl_.get());
  // The program's own arguments are not the framework's business: hand GApplication none.
  char name[] = "mirelo";
  char* argv[] = {name, nullptr};
  int status = g_application_run(app, 1, argv);
  if (impl_->run_events && g_application_get_is_remote(app) == FALSE)
    impl_->run_events(*this, RunEvent::Exit);
  if (status != 0) return status;
  return g_application_get_is_remote(app) ? 0 : impl_->exit_status.load();
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::invoke_handler(CommandFactory factory) {
  commands_ = std::move(factory);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_events_ = std::move(handler);
  return *this;
}
std::vector<std::string> Builder::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& plugin : plugins_) names.push_back(plugin->name());
  return names;
}

std::unique_ptr<App> Builder::build(AppConfig config, LaunchOptions options) {
  if (!g_application_id_is_valid(config.identifier.c_str())) {
    throw std::runtime_error("the application identifier is not valid: " + config.identifier);
  }
  auto impl = std::make_unique<App::Impl>();
  impl->config = std::move(config);
  impl->options = options;
  impl->plugins = std::move(plugins_);
  impl->setup = std::move(setup_);
  impl->commands = std::move(commands_);
  impl->window_events = std::move(window_events_);
  impl->application.reset(gtk_application_new(impl->config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  if (!impl->application) throw std::runtime_error("the application object could not be created");
  return std::unique_ptr<App>(new App(std::move(impl)));
}

}  // namespace mirelo::framework
