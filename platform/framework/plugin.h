#pragma once
// Plug-ins add framework commands; which of those the page may call is the capability's say.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/commands.h"
#include "platform/framework/message_dialog.h"

namespace mirelo::framework {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // `app` outlives every command the plug-in registers.
  virtual void register_commands(CommandTable& table, App& app) = 0;
  // The event loop has ended and the process is quitting: work the plug-in runs on the pool must
  // end now, as the pool is about to wait for it.
  virtual void shutdown() {}
};

// Native dialogs: the message dialog.
std::unique_ptr<Plugin> dialog_plugin();

// The same dialog for the native side itself, while the application starts: on the main thread,
// once the toolkit is up. Waits, running the event loop, until it is answered or closed;
// answers true when OK was pressed.
bool run_message_dialog(const MessageDialogArgs& args);

// Launch at login (the user's autostart entry), self-update and process restart; their command
// names are in system_plugins.h.
std::unique_ptr<Plugin> launch_at_login_plugin();
std::unique_ptr<Plugin> updater_plugin();
std::unique_ptr<Plugin> process_restart_plugin();

}  // namespace mirelo::framework
