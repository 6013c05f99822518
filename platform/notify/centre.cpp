#include "centre.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "glib_ptr.h"
#include "layout.h"
#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"
#include "schedule.h"

namespace mirelo::notify {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kScheduleFile = "notif-schedule.json";
constexpr const char* kScheduleTemp = "notif-schedule.json.tmp";
constexpr guchar kUrgencyNormal = 1;
constexpr guchar kUrgencyCritical = 2;

void log(const std::string& message) { platform::log_line("notif", message); }

// Titles and bodies come from the user; a server that reads markup in the body must see them as text.
std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

GObjectPtr<GDBusConnection> connect_private(GBusType type) {
  ErrorOut error;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, error.out());
  if (address == nullptr) return nullptr;
  // A private connection of our own: the host's other bus users never see our match rules, and
  // losing the bus does not end the process.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return GObjectPtr<GDBusConnection>(
      g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, error.out()));
}

}  // namespace

struct Centre::Impl {
  struct Shown {
    guint32 server_id;
    Request request;
  };

  CentreOptions options;

  std::mutex m;
  std::condition_variable ready_cv;
  bool ready = false;
  Schedule schedule;
  std::vector<Shown> shown;  // ours, as the current server numbered them
  std::string owner;         // unique bus name of the current notification server
  Category category;
  ResponseHandler handler;
  Centre& centre;  // the object this is the inside of
  GObjectPtr<GDBusConnection> session;

  ContextPtr ctx{g_main_context_new()};
  LoopPtr loop{g_main_loop_new(ctx.get(), FALSE)};
  int timer_fd = -1;
  int in_flight = 0;  // asynchronous calls whose replies are still due; worker thread only
  std::thread worker;

  Impl(CentreOptions o, Centre& self)
      : options(std::move(o)), category(options.category), handler(options.handler), centre(self) {
    load();
    timer_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_fd < 0) log(std::string("cannot create the schedule timer: ") + std::strerror(errno));
  }

  // Started once the centre is whole, so a response handled on the worker can use it.
  void start() {
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    // Quitting from inside the loop: a quit sent before the loop started running would be lost.
    SourcePtr quit(g_idle_source_new());
    g_source_set_callback(
        quit.get(),
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop.get(), nullptr);
    g_source_attach(quit.get(), ctx.get());
    worker.join();
    if (timer_fd >= 0) close(timer_fd);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void load() {
    std::string text;
    if (options.data_dir.empty() || platform::read_file(options.data_dir / kScheduleFile, text)) return;
    if (auto s = schedule_from_json(text)) {
      schedule = std::move(*s);
    } else {
      log("the saved schedule is unreadable; starting with no pending notifications");
    }
  }

  std::optional<std::string> persist_locked() {
    if (options.data_dir.empty()) return "cannot save the notification schedule: no data folder";
    auto failure =
        platform::replace_file(options.data_dir, kScheduleFile, kScheduleTemp, schedule_to_json(schedule));
    if (!failure) return std::nullopt;
    return "cannot save the notification schedule: " + failure->error.message();
  }

  void rearm_locked() {
    if (timer_fd < 0) return;
    itimerspec spec{};
    if (!schedule.pending.empty()) {
      auto earliest =
          std::min_element(schedule.pending.begin(), schedule.pending.end(),
                           [](const Request& a, const Request& b) { return a.fire_second < b.fire_second; });
      // A past second fires at once. The timer is cancelled whenever the wall clock is set, which
      // wakes the worker to look at the schedule again.
      spec.it_value.tv_sec = std::max<std::int64_t>(earliest->fire_second, 1);
    }
    if (timerfd_settime(timer_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
      log(std::string("cannot arm the schedule timer: ") + std::strerror(errno));
    }
  }

  GObjectPtr<GDBusConnection> connection() {
    std::unique_lock lock(m);
    ready_cv.wait_for(lock, options.call_timeout, [this] { return ready; });
    if (!session) return nullptr;
    return GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(session.get())));
  }

  // ---- worker thread ----

  void run() {
    g_main_context_push_thread_default(ctx.get());
    auto bus = connect_private(G_BUS_TYPE_SESSION);
    auto system = connect_private(G_BUS_TYPE_SYSTEM);
    guint signals = 0;
    guint watch = 0;
    guint sleep_signal = 0;
    if (bus) {
      signals = g_dbus_connection_signal_subscribe(bus.get(), nullptr, kInterface, nullptr, kPath, nullptr,
                                                   G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_server_signal, this,
                                                   nullptr);
      watch =
          g_bus_watch_name_on_connection(bus.get(), kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                         &Impl::on_server_appeared, &Impl::on_server_vanished, this, nullptr);
    } else {
      log("no session bus; notifications cannot be shown");
    }
    if (system) {
      sleep_signal = g_dbus_connection_signal_subscribe(
          system.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
          "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_prepare_for_sleep, this,
          nullptr);
    }
    SourcePtr timer;
    if (timer_fd >= 0) {
      timer.reset(g_unix_fd_source_new(timer_fd, G_IO_IN));
      GUnixFDSourceFunc tick = &Impl::on_timer;
      g_source_set_callback(timer.get(), reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(tick)),
                            this, nullptr);
      g_source_attach(timer.get(), ctx.get());
    }
    {
      std::lock_guard lock(m);
      session = std::move(bus);
      ready = true;
      // Requests whose second passed while the program was not running are looked at now.
      rearm_locked();
    }
    ready_cv.notify_all();

    g_main_loop_run(loop.get());

    timer.reset();
    GObjectPtr<GDBusConnection> closing;
    {
      std::lock_guard lock(m);
      closing = std::move(session);
    }
    if (closing) {
      g_dbus_connection_signal_unsubscribe(closing.get(), signals);
      g_bus_unwatch_name(watch);
      g_dbus_connection_close_sync(closing.get(), nullptr, nullptr);
    }
    if (system) {
      g_dbus_connection_signal_unsubscribe(system.get(), sleep_signal);
      g_dbus_connection_close_sync(system.get(), nullptr, nullptr);
    }
    // Replies still owed run their callbacks (with an error) before this object goes away.
    while (in_flight > 0) g_main_context_iteration(ctx.get(), TRUE);
    while (g_main_context_iteration(ctx.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(ctx.get());
  }

  static gboolean on_timer(gint, GIOCondition, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::uint64_t expirations = 0;
    if (read(impl->timer_fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
      log("the wall clock changed; checking the schedule again");
    }
    impl->check();
    return G_SOURCE_CONTINUE;
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* params, gpointer self) {
    gboolean going_to_sleep = TRUE;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) g_variant_get(params, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<Impl*>(self)->check();
  }

  void check() {
    const std::int64_t now_ms = g_get_real_time() / 1000;
    std::vector<Request> due;
    std::vector<Request> dropped;
    {
      std::lock_guard lock(m);
      std::vector<Request> keep;
      for (auto& r : schedule.pending) {
        switch (due_state(r.fire_second, now_ms)) {
          case Due::Wait:
            keep.push_back(std::move(r));
            break;
          case Due::Deliver:
            due.push_back(std::move(r));
            break;
          case Due::Drop:
            dropped.push_back(std::move(r));
            break;
        }
      }
      schedule.pending = std::move(keep);
      if (!due.empty() || !dropped.empty()) {
        if (auto failure = persist_locked()) log(*failure);
      }
      rearm_locked();
    }
    for (const auto& r : dropped) {
      log("dropped notification " + r.id + ": its time passed more than 10 minutes ago");
    }
    for (auto& r : due) deliver(std::move(r));
  }

  struct Delivery {
    Impl* impl;
    Request request;
    guint32 replaces = 0;
  };

  void deliver(Request request) {
    GObjectPtr<GDBusConnection> bus;
    {
      std::lock_guard lock(m);
      if (session) bus.reset(G_DBUS_CONNECTION(g_object_ref(session.get())));
    }
    if (!bus) {
      log("notification " + request.id + " not shown: no session bus");
      return;
    }
    auto* d = new Delivery{this, std::move(request)};  // owned by the reply callbacks below
    ++in_flight;
    g_dbus_connection_call(bus.get(), kBusName, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr,
                           &Impl::on_capabilities, d);
  }

  int timeout_ms() const { return static_cast<int>(options.call_timeout.count()); }

  // The common end of each step of a delivery: one call fewer in flight, and a failed step
  // ends the delivery with a line saying why.
  static VariantPtr finish_delivery_call(const Delivery& d, GObject* source, GAsyncResult* result) {
    --d.impl->in_flight;
    ErrorOut error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) log("notification " + d.request.id + " not shown: " + error.message());
    return reply;
  }

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
    Impl* impl = d->impl;
    VariantPtr reply = finish_delivery_call(*d, source, result);
    if (!reply) return;
    bool markup = false;
    g_autoptr(GVariantIter) caps = nullptr;
    g_variant_get(reply.get(), "(as)", &caps);
    const gchar* cap = nullptr;
    while (g_variant_iter_next(caps, "&s", &cap)) markup = markup || std::strcmp(cap, "body-markup") == 0;
    impl->notify(G_DBUS_CONNECTION(source), std::move(d), markup);
  }

  void notify(GDBusConnection* bus, std::unique_ptr<Delivery> d, bool markup) {
    const Request& r = d->request;
    Category titles;
    {
      std::lock_guard lock(m);
      titles = category;
      for (const auto& s : shown) {
        if (s.request.id == r.id) d->replaces = s.server_id;
      }
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is what the server invokes for a click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
    if (r.actions) {
      g_variant_builder_add(&actions, "s", "complete");
      g_variant_builder_add(&actions, "s", titles.complete_title.c_str());
      g_variant_builder_add(&actions, "s", "snooze15");
      g_variant_builder_add(&actions, "s", titles.snooze_title.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency",
                          g_variant_new_byte(r.time_sensitive ? kUrgencyCritical : kUrgencyNormal));
    if (auto file = sound_file(options.resources, r.sound)) {
      g_variant_builder_add(&hints, "{sv}", "sound-file", g_variant_new_string(file->c_str()));
    } else {
      g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
    }
    const std::string body = markup ? escape_markup(r.body) : r.body;
    GVariant* args = g_variant_new("(susssasa{sv}i)", "Mirelo", d->replaces, "", r.title.c_str(),
                                   body.c_str(), &actions, &hints, -1);
    ++in_flight;
    g_dbus_connection_call(bus, kBusName, kPath, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr, &Impl::on_notified, d.release());
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
    Impl* impl = d->impl;
    VariantPtr reply = finish_delivery_call(*d, source, result);
    if (!reply) return;
    guint32 server_id = 0;
    g_variant_get(reply.get(), "(u)", &server_id);
    std::lock_guard lock(impl->m);
    std::erase_if(impl->shown,
                  [&](const Shown& s) { return s.server_id == server_id || s.request.id == d->request.id; });
    impl->shown.push_back(Shown{server_id, std::move(d->request)});
  }

  static void on_server_appeared(GDBusConnection*, const gchar*, const gchar* name_owner, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard lock(impl->m);
    // Another server numbers its notifications afresh; the old numbers mean nothing to it.
    if (impl->owner != name_owner) impl->shown.clear();
    impl->owner = name_owner;
  }

  static void on_server_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard lock(impl->m);
    impl->owner.clear();
    impl->shown.clear();
  }

  static void on_server_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                               const gchar* member, GVariant* params, gpointer self) {
    static_cast<Impl*>(self)->server_signal(sender, member, params);
  }

  void server_signal(const gchar* sender, const gchar* member, GVariant* params) {
    ResponseHandler call;
    Response response;
    {
      std::lock_guard lock(m);
      // Only the server that showed our notifications speaks for them.
      if (sender == nullptr || owner.empty() || owner != sender) return;
      guint32 server_id = 0;
      auto ours = [&] {
        return std::find_if(shown.begin(), shown.end(),
                            [&](const Shown& s) { return s.server_id == server_id; });
      };
      if (std::strcmp(member, "NotificationClosed") == 0 &&
          g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(params, "(uu)", &server_id, &reason);
        if (auto it = ours(); it != shown.end()) shown.erase(it);
        return;
      }
      if (std::strcmp(member, "ActionInvoked") != 0 ||
          !g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
        return;
      }
      const gchar* key = nullptr;
      g_variant_get(params, "(u&s)", &server_id, &key);
      auto it = ours();
      if (it == shown.end()) return;
      response = Response{key, it->request};
      call = handler;
    }
    if (call) call(centre, response);
  }
};

Centre::Centre(CentreOptions options) : impl_(std::make_unique<Impl>(std::move(options), *this)) {
  impl_->start();
}

Centre::~Centre() = default;

Settings Centre::settings() {
  Settings s;
  {
    std::lock_guard lock(impl_->m);
    s.authorization = impl_->schedule.authorization;
  }
  if (s.authorization != Authorization::Authorized) return s;
  bool answers = false;
  if (auto bus = impl_->connection()) {
    VariantPtr reply(g_dbus_connection_call_sync(bus.get(), kBusName, kPath, kInterface, "GetCapabilities",
                                                 nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                 impl_->timeout_ms(), nullptr, nullptr));
    answers = reply != nullptr;
  }
  // Everything we ask of a server (a banner, our sound file, critical urgency) is part of the
  // basic protocol, so a server that answers offers all three.
  s.alert = s.sound = s.time_sensitive = answers;
  return s;
}

AuthorizationResult Centre::request_authorization() {
  auto bus = impl_->connection();
  if (!bus) return AuthorizationResult{false, true, "no session bus"};
  ErrorOut error;
  VariantPtr reply(g_dbus_connection_call_sync(bus.get(), kBusName, kPath, kInterface, "GetServerInformation",
                                               nullptr, G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE,
                                               impl_->timeout_ms(), nullptr, error.out()));
  if (!reply) return AuthorizationResult{false, true, error.message()};
  std::lock_guard lock(impl_->m);
  if (impl_->schedule.authorization != Authorization::Authorized) {
    impl_->schedule.authorization = Authorization::Authorized;
    if (auto failure = impl_->persist_locked()) log(*failure);
  }
  return AuthorizationResult{true, false, {}};
}

std::optional<std::string> Centre::add(const Request& request) {
  std::lock_guard lock(impl_->m);
  auto& pending = impl_->schedule.pending;
  const auto before = pending;
  auto same =
      std::find_if(pending.begin(), pending.end(), [&](const Request& r) { return r.id == request.id; });
  if (same != pending.end()) {
    *same = request;
  } else {
    pending.push_back(request);
  }
  if (auto failure = impl_->persist_locked()) {
    pending = before;
    return failure;
  }
  impl_->rearm_locked();
  return std::nullopt;
}

std::vector<Request> Centre::pending() {
  std::lock_guard lock(impl_->m);
  return impl_->schedule.pending;
}

std::vector<Request> Centre::delivered() {
  std::lock_guard lock(impl_->m);
  std::vector<Request> out;
  out.reserve(impl_->shown.size());
  for (const auto& s : impl_->shown) out.push_back(s.request);
  return out;
}

void Centre::remove_pending(const std::vector<std::string>& ids) {
  std::lock_guard lock(impl_->m);
  auto removed = std::erase_if(impl_->schedule.pending, [&](const Request& r) {
    return std::find(ids.begin(), ids.end(), r.id) != ids.end();
  });
  if (removed == 0) return;
  if (auto failure = impl_->persist_locked()) log(*failure);
  impl_->rearm_locked();
}

void Centre::remove_delivered(const std::vector<std::string>& ids) {
  std::vector<guint32> closing;
  GObjectPtr<GDBusConnection> bus;
  {
    std::lock_guard lock(impl_->m);
    std::erase_if(impl_->shown, [&](const Impl::Shown& s) {
      if (std::find(ids.begin(), ids.end(), s.request.id) == ids.end()) return false;
      closing.push_back(s.server_id);
      return true;
    });
    if (impl_->session) bus.reset(G_DBUS_CONNECTION(g_object_ref(impl_->session.get())));
  }
  if (!bus) return;
  for (guint32 id : closing) {
    g_dbus_connection_call(bus.get(), kBusName, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, impl_->timeout_ms(),
                           nullptr, nullptr, nullptr);
  }
}

void Centre::set_category(Category category) {
  std::lock_guard lock(impl_->m);
  impl_->category = std::move(category);
}

void Centre::set_response_handler(ResponseHandler handler) {
  std::lock_guard lock(impl_->m);
  impl_->handler = std::move(handler);
}

namespace {
std::mutex& shared_mutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<Centre>& shared_slot() {
  static std::unique_ptr<Centre> slot;
  return slot;
}
CentreOptions& shared_start() {
  static CentreOptions start;
  return start;
}
}  // namespace

void prepare_shared_centre(Category category, ResponseHandler handler) {
  std::lock_guard lock(shared_mutex());
  shared_start().category = std::move(category);
  shared_start().handler = std::move(handler);
}

Centre& shared_centre() {
  std::lock_guard lock(shared_mutex());
  auto& slot = shared_slot();
  if (!slot) {
    auto folder = platform::ensure_data_dir();
    if (!folder.ok()) log("no data folder; scheduled notifications cannot be kept");
    CentreOptions options = shared_start();
    options.data_dir = folder.path;
    options.resources = current_layout().resources;
    slot = std::make_unique<Centre>(std::move(options));
  }
  return *slot;
}

void reset_shared_centre() {
  std::unique_ptr<Centre> ending;
  {
    std::lock_guard lock(shared_mutex());
    ending = std::move(shared_slot());
  }
}

}  // namespace mirelo::notify
