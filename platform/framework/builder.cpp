// Putting the application together: plug-ins in their order, the setup hook, the command
// factory, the window event handler, then the checked configuration.

#include <stdexcept>

#include "platform/framework/app.h"
#include "platform/framework/app_impl.h"

namespace mirelo::framework {

// Plug-ins add up in call order, which is also the order plugin_names() reports, and nothing here
// filters duplicates. The setters below hold one value each, so a later call replaces the earlier
// one.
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
  names.reserve(plugins_.size());
  for (const auto& plugin : plugins_) names.push_back(plugin->name());
  return names;
}

std::unique_ptr<App> Builder::build(AppConfig config, LaunchOptions options) {
  // Comes before anything is moved, so a throw here would leave the builder's parts in place.
  check_identifier(config.identifier);
  auto impl = std::make_unique<App::Impl>();
  impl->config = std::move(config);
  impl->options = options;
  // The builder gives its parts away from here on, so one builder serves one application and
  // plugin_names() is only useful before this call.
  impl->plugins = std::move(plugins_);
  impl->setup = std::move(setup_);
  impl->commands = std::move(commands_);
  impl->window_events = std::move(window_events_);
  // The identifier is read through impl because `config` has already been moved from.
  impl->application.reset(gtk_application_new(impl->config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  if (!impl->application) throw std::runtime_error("the application object could not be created");
  return std::unique_ptr<App>(new App(std::move(impl)));
}

}  // namespace mirelo::framework
