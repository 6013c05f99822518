#pragma once
// The application object of the thin GTK/WebKitGTK backend: one GtkApplication (single
// instance), the window `main` with its web view on the app's scheme, the command channel and
// events. What each job does lives in its own file (builder.cpp, app.cpp, window.cpp,
// scheme.cpp, command_channel.cpp, automation.cpp in test builds); routing, checking and the
// pool live in the portable files beside them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/commands.h"
#include "platform/framework/config.h"
#include "platform/framework/menu.h"
#include "platform/framework/plugin.h"
#include "platform/framework/pool.h"

namespace mirelo::framework {

struct WindowEvent {
  enum class Kind { CloseRequested, Focus };
  Kind kind;
  bool focused = false;
  // For CloseRequested: set to keep the window.
  bool* prevent_close = nullptr;
};

enum class RunEvent { Ready, Reopen, Exit };

class App;
using SetupHook = std::function<std::string(App&)>;  // empty text = success
using WindowEventHandler = std::function<void(App&, const std::string& label, const WindowEvent&)>;
using RunEventHandler = std::function<void(App&, RunEvent)>;
using CommandFactory = std::function<CommandTable(App&)>;
// Receives the id of every clicked custom menu item, on the main thread.
using MenuEventHandler = std::function<void(App&, const std::string& id)>;

struct LaunchOptions {
#ifdef MIRELO_TEST_HOOKS
  // Test builds only: write a first-paint mark to standard error once the page has rendered.
  bool paint_mark = false;
  // Test builds only: let a WebDriver session (WebKitWebDriver) drive the main view. The driver
  // starts the program with this mode and connects to the inspector port it names.
  bool automation = false;
  // Test builds only: when not empty, the main thread's stalls are logged to this file
  // (stall_probe.h) for as long as the application runs.
  std::string stall_log;
#endif
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandFactory factory);
  Builder& on_window_event(WindowEventHandler handler);
  std::vector<std::string> plugin_names() const;
  // Throws std::runtime_error when the configuration cannot serve the window.
  std::unique_ptr<App> build(AppConfig config, LaunchOptions options = {});

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  CommandFactory commands_;
  WindowEventHandler window_events_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the event loop; answers the exit status. A second instance hands over to the first
  // (which receives RunEvent::Reopen) and answers 0.
  int run(RunEventHandler handler);

  // Any thread: restore if minimised, show, focus; each step's failure ignored. A launcher's
  // activation token (Wayland) or startup id (X11) lets the window manager raise the window
  // instead of only flagging it; without one the toolkit's own (a second launch's) serves.
  void show_main(std::string activation_token = {});
  // Main thread, during the setup hook: installs the bar as the application's menu bar (shown
  // in the main window) with the shortcuts of its items. Answers the menu error, empty on success.
  std::string set_menu(const MenuBar& bar);
  // Main thread, during the setup hook: the one handler of every menu's custom items.
  void on_menu_event(MenuEventHandler handler);
  // Any thread: a custom item was clicked (the tray's menu reports its clicks here too).
  void menu_event(std::string id);
  // Any thread: the event reaches every listener of the page.
  void emit(std::string_view event, const Json& payload);
  // Any thread: ends the event loop with this status.
  void exit(int status);
  void hide_window(const std::string& label);
  // Any thread: runs `fn` on the main thread.
  void run_on_main(std::function<void()> fn);
  Pool& pool();
  const AppConfig& config() const;

#ifdef MIRELO_TEST_HOOKS
  // Asks the window to close exactly as its close button would.
  void request_close(const std::string& label);
  bool window_visible(const std::string& label) const;
#endif

  struct Impl;

 private:
  friend class Builder;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirelo::framework
