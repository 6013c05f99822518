#include "agent_client.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "action_queue.h"
#include "agent_protocol.h"
#include "platform/autostart/autostart.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/identity.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"
#include "private_bus.h"

namespace mirelo::notify {

using platform::ErrorOut;
using platform::VariantPtr;

namespace {

void log(const std::string& message) { platform::log_line("notif", message); }

constexpr const char* kDbusName = "org.freedesktop.DBus";
constexpr const char* kDbusPath = "/org/freedesktop/DBus";

// A call's answer, or why there is none.
struct Reply {
  VariantPtr value;
  std::string error;
};

std::filesystem::path canonical_or_same(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // Without the variable GIO looks for the bus socket in the runtime folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code ec;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

void keep_autostart_entry(const std::filesystem::path& agent_executable) {
  auto dir = platform::autostart_dir();
  if (!dir) return;
  const platform::Autostart entry(*dir, std::string(agent::kBusName) + ".desktop",
                                  std::string(platform::kProductName) + " reminders", platform::kIdentifier,
                                  agent_executable);
  std::string error;
  std::error_code ec;
  if (std::filesystem::exists(entry.file(), ec)) {
    // Turned off by the user (Hidden=true): their choice stands.
    if (!entry.is_enabled(error)) return;
    std::string text;
    if (!platform::read_file(entry.file(), text) &&
        text == platform::autostart_entry_text(std::string(platform::kProductName) + " reminders",
                                               platform::kIdentifier, agent_executable)) {
      return;
    }
  }
  if (auto failure = entry.enable()) log("cannot keep the reminder agent's autostart entry: " + *failure);
}

struct AgentClient::Impl {
  AgentClientOptions options;

  std::mutex m;
  std::condition_variable ready_cv;
  bool ready = false;
  std::string owner;  // the agent's unique name once it answered as ours; guarded by m

  // Set on the worker before `ready`, read-only afterwards until the worker ends.
  platform::GObjectPtr<GDBusConnection> bus;
  guint signal = 0;
  guint watch = 0;
  platform::ContextPtr ctx{g_main_context_new()};
  platform::LoopPtr loop{g_main_loop_new(ctx.get(), FALSE)};
  std::thread worker;

  explicit Impl(AgentClientOptions o) : options(std::move(o)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  ~Impl() {
    platform::SourcePtr quit(g_idle_source_new());
    g_source_set_callback(
        quit.get(),
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop.get(), nullptr);
    g_source_attach(quit.get(), ctx.get());
    if (worker.joinable()) worker.join();
  }

  int timeout_ms() const { return static_cast<int>(options.call_timeout.count()); }

  GDBusConnection* settled_bus() {
    std::unique_lock lock(m);
    // Starting the agent may take one call time-out for activation and one for the name.
    ready_cv.wait_for(lock, options.call_timeout * 3, [this] { return ready; });
    return ready ? bus.get() : nullptr;
  }

  Reply call_on(GDBusConnection* on, const char* dest, const char* path, const char* iface,
                const char* method, GVariant* args, const char* reply_type) const {
    Reply reply;
    if (on == nullptr) {
      if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
      reply.error = "no session bus";
      return reply;
    }
    ErrorOut error;
    reply.value.reset(g_dbus_connection_call_sync(
        on, dest, path, iface, method, args, reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
        G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr, error.out()));
    if (!reply.value) reply.error = error.message();
    return reply;
  }

  Reply call_agent(const char* method, GVariant* args, const char* reply_type) {
    return call_on(settled_bus(), agent::kBusName, agent::kObjectPath, agent::kInterface, method, args,
                   reply_type);
  }

  // The one text of a "(s)" reply.
  static std::string text_of(const Reply& reply) {
    const gchar* text = nullptr;
    g_variant_get(reply.value.get(), "(&s)", &text);
    return text != nullptr ? text : "";
  }

  // ---- worker thread ----

  void run() {
    g_main_context_push_thread_default(ctx.get());
    if (!options.agent_executable.empty()) keep_autostart_entry(options.agent_executable);
    platform::GObjectPtr<GDBusConnection> made = connect_private(G_BUS_TYPE_SESSION);
    if (!made) log("no session bus; the reminder agent cannot be reached");
    {
      std::lock_guard lock(m);
      bus = std::move(made);
    }
    if (bus) {
      signal = g_dbus_connection_signal_subscribe(
          bus.get(), agent::kBusName, agent::kInterface, "ActionsWaiting", agent::kObjectPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_actions_waiting, this, nullptr);
      start_agent_if_absent();
      const Reply owner_reply = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "GetNameOwner",
                                        g_variant_new("(s)", agent::kBusName), "(s)");
      if (owner_reply.value) {
        attach(text_of(owner_reply));
      } else {
        log("the reminder agent is not running: " + owner_reply.error);
      }
      watch = g_bus_watch_name_on_connection(bus.get(), agent::kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             &Impl::on_appeared, &Impl::on_vanished, this, nullptr);
    }
    {
      std::lock_guard lock(m);
      ready = true;
    }
    ready_cv.notify_all();

    g_main_loop_run(loop.get());

    if (bus) {
      g_dbus_connection_signal_unsubscribe(bus.get(), signal);
      g_bus_unwatch_name(watch);
      g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    }
    while (g_main_context_iteration(ctx.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(ctx.get());
  }

  bool agent_running() const {
    const Reply has = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "NameHasOwner",
                              g_variant_new("(s)", agent::kBusName), "(b)");
    gboolean running = FALSE;
    if (has.value) g_variant_get(has.value.get(), "(b)", &running);
    return running == TRUE;
  }

  void start_agent_if_absent() {
    if (agent_running()) return;
    // D-Bus activation answers once the agent holds its name.
    const Reply started = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "StartServiceByName",
                                  g_variant_new("(su)", agent::kBusName, 0U), "(u)");
    if (started.value) return;
    if (options.agent_executable.empty()) {
      log("cannot start the reminder agent: " + started.error);
      return;
    }
    // No service file the bus knows of (an install outside the bus's search path): the installed
    // executable itself, with a fixed argument list and no shell.
    const std::string exe = options.agent_executable.string();
    std::vector<gchar*> argv = {const_cast<gchar*>(exe.c_str()), nullptr};
    ErrorOut error;
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      error.out()) == FALSE) {
      log("cannot start the reminder agent: " + std::string(error.message()));
      return;
    }
    constexpr gulong kPollMicroseconds = 50'000;
    const gint64 end = g_get_monotonic_time() + options.call_timeout.count() * 1000;
    while (!agent_running() && g_get_monotonic_time() < end) g_usleep(kPollMicroseconds);
  }

  // Takes the agent at `unique` as ours when it runs as our user and keeps our data folder.
  void attach(const std::string& unique) {
    const Reply uid_reply = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "GetConnectionUnixUser",
                                    g_variant_new("(s)", unique.c_str()), "(u)");
    guint32 uid = 0;
    if (uid_reply.value) g_variant_get(uid_reply.value.get(), "(u)", &uid);
    if (!uid_reply.value || uid != getuid()) {
      log("the reminder agent on the session bus does not run as this user; it is not used");
      return;
    }
    const Reply attached_reply =
        call_on(bus.get(), unique.c_str(), agent::kObjectPath, agent::kInterface, "Attach",
                g_variant_new("(b)", options.english ? TRUE : FALSE), "(s)");
    if (!attached_reply.value) {
      log("cannot attach to the reminder agent: " + attached_reply.error);
      return;
    }
    const std::filesystem::path theirs = text_of(attached_reply);
    if (canonical_or_same(theirs) != canonical_or_same(options.data_dir)) {
      log("the reminder agent on the session bus keeps another data folder (" + theirs.string() +
          "); it is not used");
      return;
    }
    {
      std::lock_guard lock(m);
      owner = unique;
    }
    take_actions(unique);
  }

  void take_actions(const std::string& unique) {
    const Reply reply = call_on(bus.get(), unique.c_str(), agent::kObjectPath, agent::kInterface,
                                "TakeActions", nullptr, "(s)");
    if (!reply.value) {
      log("cannot take the queued notification actions: " + reply.error);
      return;
    }
    auto actions = actions_from_json(text_of(reply));
    if (!actions) {
      log("the reminder agent sent unreadable actions");
      return;
    }
    for (const auto& a : *actions) {
      if (options.on_action) options.on_action(a);
    }
  }

  static void on_actions_waiting(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                 const gchar*, GVariant*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::string owner;
    {
      std::lock_guard lock(impl->m);
      owner = impl->owner;
    }
    // Only the agent we attached to speaks for our actions.
    if (sender == nullptr || owner.empty() || owner != sender) return;
    impl->take_actions(owner);
  }

  static void on_appeared(GDBusConnection*, const gchar*, const gchar* unique, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    {
      std::lock_guard lock(impl->m);
      if (impl->owner == unique) return;
    }
    impl->attach(unique);
  }

  static void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard lock(impl->m);
    impl->owner.clear();
  }
};

AgentClient::AgentClient(AgentClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

AgentClient::~AgentClient() = default;

bool AgentClient::attached() {
  impl_->settled_bus();
  std::lock_guard lock(impl_->m);
  return !impl_->owner.empty();
}

Settings AgentClient::settings() {
  const Reply reply = impl_->call_agent("Status", nullptr, "(s)");
  if (!reply.value) return {};
  return agent::settings_from_json(Impl::text_of(reply)).value_or(Settings{});
}

AuthorizationResult AgentClient::request_authorization() {
  const Reply reply = impl_->call_agent("RequestAuthorization", nullptr, "(s)");
  if (!reply.value) {
    return AuthorizationResult{false, true, "the reminder agent cannot be reached: " + reply.error};
  }
  if (auto result = agent::authorization_from_json(Impl::text_of(reply))) return *result;
  return AuthorizationResult{false, true, "the reminder agent sent an unreadable answer"};
}

std::optional<std::string> AgentClient::add(std::vector<Request> requests) {
  const std::string list = agent::requests_to_json(requests);
  const Reply reply = impl_->call_agent("Schedule", g_variant_new("(s)", list.c_str()), "(s)");
  if (!reply.value) return "the reminder agent cannot be reached: " + reply.error;
  std::string refusal = Impl::text_of(reply);
  if (refusal.empty()) return std::nullopt;
  return refusal;
}

namespace {
std::vector<Request> requests_of(const Reply& reply, const char* what) {
  if (!reply.value) {
    log(std::string("cannot list the ") + what + " notifications: " + reply.error);
    return {};
  }
  const gchar* text = nullptr;
  g_variant_get(reply.value.get(), "(&s)", &text);
  auto reading = agent::requests_from_json(text != nullptr ? text : "");
  if (!reading.problem.empty()) {
    log(std::string("the reminder agent sent unreadable ") + what + " notifications");
  }
  return std::move(reading.requests);
}

GVariant* id_list(const std::vector<std::string>& ids) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& id : ids) g_variant_builder_add(&list, "s", id.c_str());
  return g_variant_new("(as)", &list);
}
}  // namespace

std::vector<Request> AgentClient::pending() {
  return requests_of(impl_->call_agent("Pending", nullptr, "(s)"), "pending");
}

std::vector<Request> AgentClient::delivered() {
  return requests_of(impl_->call_agent("Delivered", nullptr, "(s)"), "shown");
}

void AgentClient::remove_pending(const std::vector<std::string>& ids) {
  const Reply reply = impl_->call_agent("RemovePending", id_list(ids), "()");
  if (!reply.value) log("cannot cancel pending notifications: " + reply.error);
}

void AgentClient::remove_delivered(const std::vector<std::string>& ids) {
  const Reply reply = impl_->call_agent("RemoveDelivered", id_list(ids), "()");
  if (!reply.value) log("cannot remove shown notifications: " + reply.error);
}

}  // namespace mirelo::notify
