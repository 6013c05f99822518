// The session agent: holds the reminder schedule of one data folder for the whole session, shows
// reminders when they are due whether or not the application runs, and hands the user's answers
// to the application (starting it when it is closed). GLib/GIO only: no window, no web view.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/agent/service.h"
#include "platform/common/data_dir.h"
#include "platform/common/folder_lock.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/locale_source.h"
#include "platform/common/log.h"
#include "platform/notify/agent_protocol.h"
#include "platform/notify/holder_lock.h"
#include "platform/notify/layout.h"
#include "platform/notify/private_bus.h"

namespace {

using mirelo::platform::log_line;

void log(const std::string& message) { log_line("agent", message); }

// The DBus daemon's answer to RequestName when the name is now ours.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kDoNotQueue = 4;

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

int run() {
  const auto folder = mirelo::platform::ensure_data_dir();
  if (!folder.ok()) {
    log("no data folder: " + folder.error.message());
    return 1;
  }
  // One agent per data folder, whatever session or bus it was started from. The application's
  // own lock is another file, so neither ever waits for the other. Without the lock a second
  // agent, on another bus, could not be told apart from none, and both would write the schedule.
  auto lock = mirelo::notify::take_holder_lock(folder.path);
  if (lock.state() == mirelo::platform::FolderLock::State::Busy) {
    log("another reminder agent keeps this data folder (" + folder.path.string() + ")");
    return 0;
  }
  if (lock.state() == mirelo::platform::FolderLock::State::Failed) {
    log("cannot lock the data folder (" + lock.error().message() +
        "); not starting, as a second agent could not be kept from this folder's schedule");
    return 1;
  }

  auto bus = mirelo::notify::connect_private(G_BUS_TYPE_SESSION);
  if (!bus) {
    log("no session bus");
    return 1;
  }

  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  mirelo::agent::AgentOptions options;
  options.data_dir = folder.path;
  options.layout = mirelo::notify::current_layout();
  if (!ec) options.application = self.parent_path() / "mirelo";
  options.english = mirelo::platform::prefers_english(mirelo::platform::preferred_languages());
  mirelo::agent::AgentService service(bus.get(), options);
  if (!service.registered()) return 1;

  mirelo::platform::ErrorOut error;
  mirelo::platform::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", mirelo::notify::agent::kBusName, kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, error.out()));
  guint32 answer = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &answer);
  if (answer != kPrimaryOwner) {
    log(reply ? "another reminder agent runs on this session bus"
              : std::string("cannot take the agent's bus name: ") + error.message());
    return 0;
  }
  service.start();

  mirelo::platform::LoopPtr loop(g_main_loop_new(nullptr, FALSE));
  // The session ends (its bus goes away) or the agent is told to stop: end cleanly, so the
  // schedule file is never left half written.
  g_signal_connect_swapped(bus.get(), "closed", G_CALLBACK(+[](GMainLoop* l) { g_main_loop_quit(l); }),
                           loop.get());
  const guint term = g_unix_signal_add(SIGTERM, &quit_loop, loop.get());
  const guint interrupt = g_unix_signal_add(SIGINT, &quit_loop, loop.get());
  g_main_loop_run(loop.get());
  g_source_remove(term);
  g_source_remove(interrupt);
  return 0;
}

}  // namespace

int main() { return run(); }
