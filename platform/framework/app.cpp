// The application's life: start-up (plug-ins, commands, the scheme, the setup hook), activation
// and reopen, the run loop and quitting, and the calls other threads make on the application.

#include "platform/framework/app.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/common/data_dir.h"
#include "platform/framework/app_impl.h"
#include "platform/framework/events.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/message_dialog.h"
#include "platform/framework/origin.h"
#include "platform/framework/scheme.h"

namespace mirelo::framework {

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

App::~App() {
  // A quit is never held up by a plug-in's long work (an update download on a slow link).
  for (auto& plugin : impl_->plugins) plugin->shutdown();
  // Pending pool work answers (as cancelled) before the window and the view go away.
  impl_->pool.shutdown();
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

Pool& App::pool() { return impl_->pool; }
const AppConfig& App::config() const { return impl_->config; }
void App::run_on_main(std::function<void()> fn) { invoke_on_main(std::move(fn)); }

void App::show_main(std::string activation_token) {
  run_on_main([impl = impl_.get(), token = std::move(activation_token)] {
    if (impl->window == nullptr) return;
    if (!token.empty()) gtk_window_set_startup_id(GTK_WINDOW(impl->window), token.c_str());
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
    const char* uri = impl->page_uri();
    if (uri == nullptr || !is_own_page(uri, impl->config.dev_server)) return;
    webkit_web_view_evaluate_javascript(impl->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void App::exit(int status) {
  impl_->exit_status = status;
  run_on_main([impl = impl_.get()] { g_application_quit(G_APPLICATION(impl->application.get())); });
}

void App::Impl::on_startup() {
  primary = true;
  // Closing the window only hides it; the application keeps running until asked to quit.
  g_application_hold(G_APPLICATION(application.get()));
  CommandTable framework_commands;
  for (auto& plugin : plugins) plugin->register_commands(framework_commands, *self);
  framework_commands.add(CommandSpec{
      kAppVersionCommand, {}, AtOnceBody{[this](const Json&) { return Response::success(config.version); }}});
  framework_commands.add(CommandSpec{kStartDraggingCommand, {}, AtOnceBody{[this](const Json&) {
                                       start_dragging();
                                       return Response::success(nullptr);
                                     }}});
  framework_commands.add(CommandSpec{kToggleMaximizeCommand, {}, AtOnceBody{[this](const Json&) {
                                       standard_item(MenuRole::Maximize);
                                       return Response::success(nullptr);
                                     }}});
  CommandTable app_commands = commands ? commands(*self) : CommandTable{};
  std::set<std::string, std::less<>> granted(config.granted.begin(), config.granted.end());
  channel = std::make_unique<CommandChannel>(
      std::make_unique<Invoker>(std::move(app_commands), std::move(framework_commands), std::move(granted)),
      [this] { return page_uri(); }, config.dev_server);
  appearance = std::make_unique<AppearanceFollower>();
  if (setup) {
    std::string error = setup(*self);
    if (!error.empty()) {
      static_cast<void>(std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str()));
      setup_failed = true;
      exit_status = 1;
      g_application_quit(G_APPLICATION(application.get()));
      return;
    }
  }
  // Only now: an instance the setup hook turned away must leave the data folder untouched.
  make_web_context();
#ifdef MIRELO_TEST_HOOKS
  if (options.automation) allow_automation();
  if (!options.stall_log.empty()) stall_probe = std::make_unique<StallProbe>(options.stall_log);
#endif
  register_app_scheme(context(), config,
                      [this](WebKitURISchemeRequest* request) { return channel->serve_bulk(request); });
}

void App::Impl::make_web_context() {
  if (web_context) return;
  std::string data;
  if (auto folder = platform::resolve_data_dir()) data = (*folder / "webkit").string();
  const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / config.identifier).string();
  // Made private before WebKit fills them: cookies, storage and cache are the user's own.
  for (const std::string& folder : {data, cache}) {
    if (!folder.empty()) static_cast<void>(g_mkdir_with_parents(folder.c_str(), 0700));
  }
  platform::GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                   data.empty() ? nullptr : data.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
  web_context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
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
  // GApplication has unregistered by now, so it can no longer say whether it was remote.
  const bool remote = !impl_->primary;
  if (impl_->run_events && !remote) impl_->run_events(*this, RunEvent::Exit);
  if (status != 0) return status;
  return remote ? 0 : impl_->exit_status.load();
}

}  // namespace mirelo::framework
