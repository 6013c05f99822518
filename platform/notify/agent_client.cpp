/*
 * Connects the application to the reminder agent over the session bus. A worker thread opens the
 * connection, starts the agent when it is absent, checks that it has the same user and data
 * folder, and attaches; its loop then runs the signal, name-watch and retry callbacks. Public
 * calls stay on the caller's thread: they wait for the worker's set-up in settled_bus and then
 * make a blocking call on the shared connection. The mutex guards ready and owner, while foreign,
 * reattach and unanswered_attaches belong to the worker alone.
 */
#include "agent_client.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  bool refused = false;  // the agent answered, refusing what it was given
};

// The share of a batch's wait each request adds: the agent reads, merges and saves it.
constexpr std::chrono::microseconds kPerRequest{500};

std::filesystem::path canonical_or_same(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An address that is set counts without being tried, so true means a bus is expected, not that
  // it answers.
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
  // A missing entry is written, a disabled one is left, and an enabled one is rewritten only when
  // its text differs, for example after the executable has moved.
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
  // Set when an attach went unanswered: the next call the agent answers tries again.
  std::atomic<bool> attach_wanted{false};

  // Set on the worker before `ready`, read-only afterwards until the worker ends.
  platform::GObjectPtr<GDBusConnection> bus;
  guint signal = 0;
  guint watch = 0;
  platform::ContextPtr ctx{g_main_context_new()};
  platform::LoopPtr loop{g_main_loop_new(ctx.get(), FALSE)};
  std::thread worker;
  // Worker only: an agent that answered as not ours (another user or data folder), and the wait
  // before an unanswered attach is tried again.
  std::string foreign;
  platform::SourcePtr reattach;
  int unanswered_attaches = 0;

  explicit Impl(AgentClientOptions o) : options(std::move(o)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  // Quits through a source on the worker's context, because set-up may still be running: a direct
  // g_main_loop_quit before g_main_loop_run would be forgotten, while the source waits for the
  // loop. The join keeps the members alive until the worker is done, and can take as long as the
  // D-Bus calls still under way.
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

  // Holds a caller back until set-up is over; with a call_timeout of 2 seconds that is 6 seconds
  // at most. Null means no bus or an unfinished set-up, and call_on turns it into an error. The
  // worker must not come here before it has set ready, as it would wait for itself.
  GDBusConnection* settled_bus() {
    std::unique_lock lock(m);
    // Starting the agent may take one call time-out for activation and one for the name.
    ready_cv.wait_for(lock, options.call_timeout * 3, [this] { return ready; });
    return ready ? bus.get() : nullptr;
  }

  // Blocks the calling thread for the answer; a zero timeout stands for the configured one. A
  // reply of a type other than reply_type comes back as an error, so a value that is present can
  // be unpacked without a further check.
  Reply call_on(GDBusConnection* on, const char* dest, const char* path, const char* iface,
                const char* method, GVariant* args, const char* reply_type,
                std::chrono::milliseconds timeout = std::chrono::milliseconds::zero()) const {
    Reply reply;
    if (on == nullptr) {
      // A floating args would have been taken over by the call; without a call it is sunk and
      // dropped here, or it would leak.
      if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
      reply.error = "no session bus";
      return reply;
    }
    if (timeout == std::chrono::milliseconds::zero()) timeout = options.call_timeout;
    ErrorOut error;
    reply.value.reset(g_dbus_connection_call_sync(
        on, dest, path, iface, method, args, reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr, error.out()));
    if (!reply.value) {
      reply.error = error.message();
      // Only the invalid-arguments error counts as a refusal. A time-out or a lost connection
      // leaves open whether the agent acted, and add relies on that difference.
      reply.refused = g_error_matches(*error.out(), G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) == TRUE;
    }
    return reply;
  }

  Reply call_agent(const char* method, GVariant* args, const char* reply_type,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds::zero()) {
    Reply reply = call_on(settled_bus(), agent::kBusName, agent::kObjectPath, agent::kInterface, method, args,
                          reply_type, timeout);
    // The agent answers again: an attach it left unanswered is worth another try now.
    if (reply.value && attach_wanted.exchange(false)) {
      // The exchange lets only one of several concurrent callers ask for the retry. It is handed
      // to the worker's context because attaching changes fields that belong to the worker.
      g_main_context_invoke(
          ctx.get(),
          [](gpointer self) {
            static_cast<Impl*>(self)->attach_current();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    return reply;
  }

  // The one text of a "(s)" reply.
  static std::string text_of(const Reply& reply) {
    const gchar* text = nullptr;
    g_variant_get(reply.value.get(), "(&s)", &text);
    return text != nullptr ? text : "";
  }

  // ---- worker thread ----

  void run() {
    // GDBus delivers signals and name changes to the context that is the thread default at
    // subscription. Without this push they would go to the global default context, outside the
    // worker.
    g_main_context_push_thread_default(ctx.get());
    if (!options.agent_executable.empty()) keep_autostart_entry(options.agent_executable);
    platform::GObjectPtr<GDBusConnection> made = connect_private(G_BUS_TYPE_SESSION);
    if (!made) log("no session bus; the reminder agent cannot be reached");
    {
      std::lock_guard lock(m);
      bus = std::move(made);
    }
    if (bus) {
      // Subscribed before the agent is started, so a signal sent during set-up waits in the
      // context until the loop runs instead of being missed.
      signal = g_dbus_connection_signal_subscribe(
          bus.get(), agent::kBusName, agent::kInterface, "ActionsWaiting", agent::kObjectPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_actions_waiting, this, nullptr);
      start_agent_if_absent();
      // The name watch reports only once the loop runs. Asking for the owner here lets the first
      // attach finish before ready is set, so waiting callers see its outcome.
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
      // Set even without a bus or an agent, so that callers get their error at once instead of
      // waiting out settled_bus.
      ready = true;
    }
    ready_cv.notify_all();

    g_main_loop_run(loop.get());

    reattach.reset();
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
    // The clock counts microseconds and the time-out milliseconds, hence the factor: 2000 ms give
    // 2,000,000, or about 40 polls of 50 ms. Running out of time is not logged here; the owner
    // lookup in run then reports the missing agent.
    const gint64 end = g_get_monotonic_time() + options.call_timeout.count() * 1000;
    while (!agent_running() && g_get_monotonic_time() < end) g_usleep(kPollMicroseconds);
  }

  // Attaches to whichever process holds the agent's name now, if any.
  void attach_current() {
    {
      std::lock_guard lock(m);
      // The timer and an answered call can both lead here; once one of them has attached, the
      // other stops at this check.
      if (!owner.empty()) return;
    }
    const Reply owner_reply = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "GetNameOwner",
                                      g_variant_new("(s)", agent::kBusName), "(s)");
    // Without an owner the name watch reports the next one.
    if (owner_reply.value) attach(text_of(owner_reply));
  }

  void unanswered_attach(const std::string& why) {
    log("cannot attach to the reminder agent: " + why + "; trying again");
    attach_wanted = true;
    // The wait doubles with each failure in a row and is capped at 30 times the base: a
    // reattach_delay of 1 second gives 1, 2, 4, 8, 16, then 30 seconds from there on. Stopping at
    // 5 doublings keeps the shift small however long the failures last.
    const int doublings = std::min(unanswered_attaches++, 5);
    const auto wait = std::min(options.reattach_delay * (1 << doublings), options.reattach_delay * 30);
    reattach.reset(g_timeout_source_new(static_cast<guint>(wait.count())));
    g_source_set_callback(
        reattach.get(),
        [](gpointer self) {
          static_cast<Impl*>(self)->attach_current();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(reattach.get(), ctx.get());
  }

  // Takes the agent at `unique` as ours when it runs as our user and keeps our data folder.
  void attach(const std::string& unique) {
    reattach.reset();
    const Reply uid_reply = call_on(bus.get(), kDbusName, kDbusPath, kDbusName, "GetConnectionUnixUser",
                                    g_variant_new("(s)", unique.c_str()), "(u)");
    if (!uid_reply.value) {
      unanswered_attach(uid_reply.error);
      return;
    }
    guint32 uid = 0;
    g_variant_get(uid_reply.value.get(), "(u)", &uid);
    // The id comes from the bus daemon, not from the agent. A mismatch is remembered in foreign
    // and not retried, since the same connection would give the same answer; on_actions_waiting
    // then ignores that sender.
    if (uid != getuid()) {
      foreign = unique;
      log("the reminder agent on the session bus does not run as this user; it is not used");
      return;
    }
    // Sent to the unique name, so the process whose user was just checked is the one that gets
    // attached, even if the well-known name changes hands meanwhile.
    const Reply attached_reply =
        call_on(bus.get(), unique.c_str(), agent::kObjectPath, agent::kInterface, "Attach",
                g_variant_new("(b)", options.english ? TRUE : FALSE), "(s)");
    if (!attached_reply.value) {
      unanswered_attach(attached_reply.error);
      return;
    }
    const std::filesystem::path theirs = text_of(attached_reply);
    // Both sides are resolved so that a data folder reached through a symbolic link still matches
    // its target.
    if (canonical_or_same(theirs) != canonical_or_same(options.data_dir)) {
      foreign = unique;
      log("the reminder agent on the session bus keeps another data folder (" + theirs.string() +
          "); it is not used");
      return;
    }
    {
      std::lock_guard lock(m);
      owner = unique;
    }
    attach_wanted = false;
    unanswered_attaches = 0;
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
    // The handler runs on the worker, in list order. During set-up ready is not set yet, so a
    // handler calling back into this client would block in settled_bus until its wait ran out;
    // destroying the client from it would make the worker join itself.
    for (const auto& a : *actions) {
      if (options.on_action) options.on_action(a);
    }
  }

  static void on_actions_waiting(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                 const gchar*, GVariant*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (sender == nullptr) return;
    std::string owner;
    {
      // The name is copied and the lock released first: attach takes m itself, and both paths
      // below make blocking calls that would hold up other users of the lock.
      std::lock_guard lock(impl->m);
      owner = impl->owner;
    }
    // Only the agent we attached to speaks for our actions. The subscription hears only the
    // holder of the agent's name: when that one took an attach we never heard the answer to, it
    // believes us attached, so we attach (which checks it is ours) and take what waits.
    if (owner == sender) {
      impl->take_actions(owner);
    } else if (owner.empty() && impl->foreign != sender) {
      impl->attach(sender);
    }
  }

  static void on_appeared(GDBusConnection*, const gchar*, const gchar* unique, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    {
      std::lock_guard lock(impl->m);
      // The watch also reports an agent already attached during set-up; this keeps it from being
      // attached twice.
      if (impl->owner == unique) return;
    }
    impl->foreign.clear();
    impl->unanswered_attaches = 0;
    impl->attach(unique);
  }

  // With nobody holding the name a retry has no target, so both ways of retrying are cancelled and
  // the next on_appeared takes over.
  static void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->reattach.reset();
    impl->attach_wanted = false;
    std::lock_guard lock(impl->m);
    impl->owner.clear();
  }
};

AgentClient::AgentClient(AgentClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // The constructor returns without waiting for the bus. The thread keeps a plain pointer to Impl,
  // which stays on the heap until its destructor has joined the thread.
  impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

AgentClient::~AgentClient() = default;

// Waits for set-up first, so an early call does not answer false merely because the worker is
// still attaching, within the limit of settled_bus.
bool AgentClient::attached() {
  impl_->settled_bus();
  std::lock_guard lock(impl_->m);
  return !impl_->owner.empty();
}

std::optional<Settings> AgentClient::settings() {
  const Reply reply = impl_->call_agent("Status", nullptr, "(s)");
  if (!reply.value) {
    log("the reminder agent did not answer for the notification settings: " + reply.error);
    return std::nullopt;
  }
  auto settings = agent::settings_from_json(Impl::text_of(reply));
  if (!settings) log("the reminder agent sent unreadable notification settings");
  return settings;
}

AuthorizationResult AgentClient::request_authorization() {
  const Reply reply = impl_->call_agent("RequestAuthorization", nullptr, "(s)");
  if (!reply.value) return AuthorizationResult{false, false, reply.error, true};
  if (auto result = agent::authorization_from_json(Impl::text_of(reply))) return *result;
  return AuthorizationResult{false, false, "the reminder agent sent an unreadable answer", true};
}

// Sends the requests in batches, in order. With 250 requests and a batch of 100 the parts are 100,
// 100 and 50; if the second goes unanswered, unanswered is 250 - 100 = 150, which counts that
// batch and the rest, and the loop ends. A refused batch does not stop the later ones.
AddReport AgentClient::add(std::vector<Request> requests) {
  AddReport report;
  // A batch size of 0 would never move the loop forward, so at least 1 is used.
  const std::size_t batch = std::max<std::size_t>(1, impl_->options.schedule_batch);
  for (std::size_t from = 0; from < requests.size(); from += batch) {
    const std::size_t to = std::min(requests.size(), from + batch);
    const std::vector<Request> part(
        std::make_move_iterator(requests.begin() + static_cast<std::ptrdiff_t>(from)),
        std::make_move_iterator(requests.begin() + static_cast<std::ptrdiff_t>(to)));
    const std::string list = agent::requests_to_json(part);
    // The agent reads and saves each request: the wait grows with the batch.
    const auto timeout = impl_->options.call_timeout + kPerRequest * part.size();
    // At 500 microseconds each, 100 requests add 50 ms; the cast drops a remaining fraction, so a
    // single request adds nothing.
    const Reply reply = impl_->call_agent("Schedule", g_variant_new("(s)", list.c_str()), "(s)",
                                          std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    std::string refusal;
    if (reply.value) {
      // An empty text means the batch was accepted; any other text is the reason for refusing all
      // of it.
      refusal = Impl::text_of(reply);
    } else if (reply.refused) {
      refusal = reply.error;
    } else {
      // Whether this batch was kept is not known, and a frozen agent would only queue the rest.
      report.unanswered = requests.size() - from;
      report.detail = reply.error;
      log("the reminder agent did not answer for " + std::to_string(report.unanswered) +
          " notification(s): " + reply.error);
      break;
    }
    if (!refusal.empty()) {
      for (const auto& r : part) report.refused.push_back(r.id);
      report.refusal = refusal;
    }
  }
  return report;
}

namespace {
// Nothing stands for a failed or unreadable listing, an empty vector for a list without entries,
// so pending can pass the difference on.
std::optional<std::vector<Request>> requests_of(const Reply& reply, const char* what) {
  if (!reply.value) {
    log(std::string("cannot list the ") + what + " notifications: " + reply.error);
    return std::nullopt;
  }
  const gchar* text = nullptr;
  g_variant_get(reply.value.get(), "(&s)", &text);
  auto reading = agent::requests_from_json(text != nullptr ? text : "");
  if (!reading.problem.empty()) {
    log(std::string("the reminder agent sent unreadable ") + what + " notifications");
    return std::nullopt;
  }
  return std::move(reading.requests);
}

GVariant* id_list(const std::vector<std::string>& ids) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& id : ids) g_variant_builder_add(&list, "s", id.c_str());
  // The format takes over the builder's contents and ends it. The result is floating, as call_on
  // expects; an empty ids still gives a valid empty array because the builder was told its type.
  return g_variant_new("(as)", &list);
}

std::optional<std::string> failure_of(const Reply& reply, const char* what) {
  if (reply.value) return std::nullopt;
  log(std::string("cannot ") + what + ": " + reply.error);
  return reply.error;
}
}  // namespace

std::optional<std::vector<Request>> AgentClient::pending() {
  return requests_of(impl_->call_agent("Pending", nullptr, "(s)"), "pending");
}

// A failed listing looks the same as nothing shown; only the log tells the difference, unlike in
// pending.
std::vector<Request> AgentClient::delivered() {
  return requests_of(impl_->call_agent("Delivered", nullptr, "(s)"), "shown")
      .value_or(std::vector<Request>{});
}

std::optional<std::string> AgentClient::remove_pending(const std::vector<std::string>& ids) {
  return failure_of(impl_->call_agent("RemovePending", id_list(ids), "()"), "cancel pending notifications");
}

std::optional<std::string> AgentClient::remove_delivered(const std::vector<std::string>& ids) {
  return failure_of(impl_->call_agent("RemoveDelivered", id_list(ids), "()"), "remove shown notifications");
}

std::optional<std::string> AgentClient::remove_occurrences(const std::set<std::string>& occ_ids) {
  return failure_of(impl_->call_agent("RemoveOccurrences", id_list({occ_ids.begin(), occ_ids.end()}), "()"),
                    "remove the notifications of occurrences");
}

}  // namespace mirelo::notify
