#pragma once
// The native program from entry to end: the diagnostic switches, building the application with
// its plug-ins, dispatcher and configuration, the setup hook, and the window and run-loop
// handlers.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/framework/app.h"
#include "src/app_handle.h"

namespace mirelo {

// The whole program; answers the process's exit status.
int run(int argc, char** argv);

inline constexpr std::size_t kConfigStackSize = 8388608;

struct ConfigBuild {
  std::optional<framework::AppConfig> config;
  int create_error = 0;  // errno-style code when the thread could not be created
  std::string failure;   // what went wrong inside the thread
};

// Runs `make` on its own named thread with a stack of `stack_size` bytes and waits for it; the
// configuration is never built on the main thread's own stack.
ConfigBuild build_on_config_thread(const std::function<framework::AppConfig()>& make,
                                   std::size_t stack_size = kConfigStackSize);

// The application configuration: identity, the main window, the content security policy, the
// embedded assets and the capability. Throws when it cannot be built.
framework::AppConfig make_config();

// Registers the plug-ins in their fixed order: dialogs, launch at login, self-update, restart.
void register_plugins(framework::Builder& builder);

// The "[notif]" warning when the notification bridge is not available.
extern const char* const kNotifUnavailableMessage;

// What the setup hook and the notification action hook keep of the application.
// Notification callbacks arrive on other threads and may still come while the application is
// being torn down, so the handle is cut loose from the application before it is destroyed.
class FrameworkHandle final : public AppHandle {
 public:
  explicit FrameworkHandle(framework::App* app) : app_(app) {}
  void show_main(const std::string& activation_token) override;
  void emit(const std::string& event, const Json& payload) override;
  void detach();

 private:
  std::mutex mutex_;
  framework::App* app_;
};

}  // namespace mirelo
