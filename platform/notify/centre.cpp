#include "centre.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"
#include "private_bus.h"
#include "schedule.h"
#include "server_client.h"
#include "wake_sources.h"

namespace mirelo::notify {

namespace {
void log(const std::string& message) { platform::log_line("notif", message); }
}  // namespace

struct Centre::Impl {
  CentreOptions options;
  Centre& centre;  // the object this is the inside of

  std::mutex m;
  std::condition_variable ready_cv;
  bool ready = false;
  Schedule schedule;
  // Made and ended on the worker; other threads use it once `ready` says it is settled.
  std::unique_ptr<ServerClient> client;

  WakeSources wake{[this] { check(); }};
  platform::ContextPtr ctx{g_main_context_new()};
  platform::LoopPtr loop{g_main_loop_new(ctx.get(), FALSE)};
  std::thread worker;
  // When this centre started holding the schedule: the overdue rule measures from here.
  std::int64_t started_ms = g_get_real_time() / 1000;

  Impl(CentreOptions o, Centre& self) : options(std::move(o)), centre(self) {
    schedule = load_schedule(options.data_dir);
  }

  // Started once the centre is whole, so a response handled on the worker can use it.
  void start() {
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    // Quitting from inside the loop: a quit sent before the loop started running would be lost.
    platform::SourcePtr quit(g_idle_source_new());
    g_source_set_callback(
        quit.get(),
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop.get(), nullptr);
    g_source_attach(quit.get(), ctx.get());
    worker.join();
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  std::optional<std::string> persist_locked() { return save_schedule(options.data_dir, schedule); }

  void rearm_locked() { wake.arm(earliest_second(schedule.pending)); }

  // The server client once the worker has settled whether there is one (bounded wait).
  ServerClient* settled_client() {
    std::unique_lock lock(m);
    ready_cv.wait_for(lock, options.call_timeout, [this] { return ready; });
    return client.get();
  }

  // ---- worker thread ----

  void run() {
    g_main_context_push_thread_default(ctx.get());
    std::unique_ptr<ServerClient> made;
    if (auto bus = connect_private(G_BUS_TYPE_SESSION)) {
      made = std::make_unique<ServerClient>(
          std::move(bus), options.call_timeout, options.resources,
          [this](const std::string& key, const Request& request, const std::string& token) {
            if (options.handler) {
              options.handler(centre, Response{key, request, token});
            }
          });
    } else {
      log("no session bus; notifications cannot be shown");
    }
    wake.attach(ctx.get());
    {
      std::lock_guard lock(m);
      client = std::move(made);
      ready = true;
      // Requests whose second passed while the program was not running are looked at now.
      rearm_locked();
    }
    ready_cv.notify_all();

    g_main_loop_run(loop.get());

    wake.detach();
    std::unique_ptr<ServerClient> ending;
    {
      std::lock_guard lock(m);
      ending = std::move(client);
    }
    ending.reset();
    g_main_context_pop_thread_default(ctx.get());
  }

  void check() {
    DueSplit split;
    ServerClient* shows = nullptr;
    Category titles;
    {
      std::lock_guard lock(m);
      titles = options.category;
      split = take_due(schedule.pending, g_get_real_time() / 1000, started_ms);
      if (!split.due.empty() || !split.dropped.empty()) {
        if (auto failure = persist_locked()) log(*failure);
      }
      rearm_locked();
      shows = client.get();
    }
    for (const auto& r : split.dropped) {
      log("dropped notification " + r.id +
          ": its time passed more than 10 minutes before the schedule was held again");
    }
    for (auto& r : split.due) {
      if (shows == nullptr) {
        log("notification " + r.id + " not shown: no session bus");
        continue;
      }
      shows->show(std::move(r), titles);
    }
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
  ServerClient* client = impl_->settled_client();
  // Everything we ask of a server (a banner, our sound file, critical urgency) is part of the
  // basic protocol, so a server that answers offers all three.
  s.alert = s.sound = s.time_sensitive = client != nullptr && client->answers();
  return s;
}

AuthorizationResult Centre::request_authorization() {
  ServerClient* client = impl_->settled_client();
  if (client == nullptr) return AuthorizationResult{false, true, "no session bus"};
  if (auto failure = client->server_information_failure()) return AuthorizationResult{false, true, *failure};
  std::lock_guard lock(impl_->m);
  if (impl_->schedule.authorization != Authorization::Authorized) {
    impl_->schedule.authorization = Authorization::Authorized;
    if (auto failure = impl_->persist_locked()) log(*failure);
  }
  return AuthorizationResult{true, false, {}};
}

std::optional<std::string> Centre::add(std::vector<Request> requests) {
  std::lock_guard lock(impl_->m);
  auto& pending = impl_->schedule.pending;
  auto before = pending;
  merge_requests(pending, std::move(requests));
  if (auto failure = impl_->persist_locked()) {
    pending = std::move(before);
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
  ServerClient* client = impl_->settled_client();
  return client != nullptr ? client->shown() : std::vector<Request>{};
}

void Centre::remove_pending(const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> gone(ids.begin(), ids.end());
  std::lock_guard lock(impl_->m);
  if (remove_requests(impl_->schedule.pending, gone) == 0) return;
  if (auto failure = impl_->persist_locked()) log(*failure);
  impl_->rearm_locked();
}

void Centre::set_category(Category category) {
  std::lock_guard lock(impl_->m);
  impl_->options.category = std::move(category);
}

void Centre::remove_delivered(const std::vector<std::string>& ids) {
  if (ServerClient* client = impl_->settled_client()) client->close({ids.begin(), ids.end()});
}

}  // namespace mirelo::notify
