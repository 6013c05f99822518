#pragma once
// The backend's private state, shared by the files that each do one of its jobs. Everything here
// lives on the main thread unless marked otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/common/glib_ptr.h"
#include "platform/framework/app.h"
#include "platform/framework/appearance.h"
#include "platform/framework/command_channel.h"
#ifdef MIRELO_TEST_HOOKS
#include "platform/framework/stall_probe.h"
#endif

namespace mirelo::framework {

struct App::Impl {
  App* self = nullptr;
  AppConfig config;
  LaunchOptions options;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  CommandFactory commands;
  WindowEventHandler window_events;
  RunEventHandler run_events;
  MenuEventHandler menu_events;
  Pool pool;  // any thread
  std::unique_ptr<CommandChannel> channel;

  platform::GObjectPtr<GtkApplication> application;
  GtkWidget* window = nullptr;      // owned by GTK's toplevel list; destroyed in ~App
  WebKitWebView* view = nullptr;    // owned by the window
  std::atomic<int> exit_status{0};  // any thread
  bool setup_failed = false;
  bool activated = false;
  // Only the primary instance starts up; a second launch hands over and ends.
  bool primary = false;

  // The view's context, made once the setup hook has let this instance go on: its website data
  // and cache live in the application's own folders.
  platform::GObjectPtr<WebKitWebContext> web_context;
  std::unique_ptr<AppearanceFollower> appearance;
  WebKitWebContext* context() const { return web_context.get(); }
  void make_web_context();
  // The page the view shows now, or nullptr.
  const char* page_uri() const { return view != nullptr ? webkit_web_view_get_uri(view) : nullptr; }

  // app.cpp: the GApplication's life.
  void on_startup();
  void on_activate();
  // menu_actions.cpp: the actions behind the menu bar's items.
  void add_menu_actions();
  void standard_item(MenuRole role);
  // window.cpp: the page's drag region asks the window manager to move the window.
  void start_dragging() const;
  // window.cpp: the window `main` and its view.
  void create_window();
  void window_event(const WindowEvent& event) const {
    if (window_events) window_events(*self, config.main_window.label, event);
  }

#ifdef MIRELO_TEST_HOOKS
  // automation.cpp: test builds only.
  bool loaded_once = false;
  void watch_first_paint();
  void paint_mark();
  void allow_automation();
  void on_automation_started(WebKitAutomationSession* session);
  std::unique_ptr<StallProbe> stall_probe;
#endif
};

}  // namespace mirelo::framework
