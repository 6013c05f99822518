#include "centre.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"
#include "private_bus.h"
#include "routing.h"
#include "saved_schedule.h"
#include "server_client.h"
#include "wake_sources.h"

namespace mirelo::notify {

namespace {

void log(const std::string& message) { platform::log_line("notif", message); }

std::int64_t wall_ms() { return g_get_real_time() / 1000; }
std::int64_t steady_us() { return g_get_monotonic_time(); }

// How long the journal must have been left alone before it is folded into the file: a burst of
// changes (a reconcile handing over its requests in batches) is written whole once, at its end.
constexpr guint kCompactionQuietMs = 2000;

// A request that came due and was handed to the server, or waits to be handed again.
struct Delivery {
  Request request;
  std::uint64_t serial;      // tells the outcome of this hand-over from one of a later request
  std::int64_t found_ms;     // when it was found due
  std::int64_t next_try_us;  // monotonic
  int attempts = 0;
  bool in_flight = false;
};

}  // namespace

struct Centre::Impl {
  CentreOptions options;
  Centre& centre;  // the object this is the inside of

  std::mutex m;
  std::condition_variable ready_cv;
  bool ready = false;
  bool stopping = false;
  SavedSchedule saved{options.data_dir};
  // On disk the schedule holds both: the requests waiting for their second, and those due but
  // not yet taken by the server.
  Schedule schedule;
  std::vector<Delivery> delivering;
  std::uint64_t next_serial = 1;
  std::int64_t last_change_us = 0;
  bool compaction_armed = false;
  // Made and ended on the worker; other threads use it once `ready` says it is settled.
  std::unique_ptr<ServerClient> client;

  WakeSources wake{[this] { check(); }};
  platform::ContextPtr ctx{g_main_context_new()};
  platform::LoopPtr loop{g_main_loop_new(ctx.get(), FALSE)};
  platform::SourcePtr retry;  // worker only
  std::thread worker;
  // When this centre started holding the schedule: the overdue rule measures from here.
  std::int64_t started_ms = wall_ms();

  Impl(CentreOptions o, Centre& self) : options(std::move(o)), centre(self) { schedule = saved.load(); }

  // Started once the centre is whole, so a response handled on the worker can use it.
  void start() {
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(m);
      stopping = true;
    }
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

  std::int64_t limit_ms() const { return options.lateness_limit.count(); }

  // Everything the saved schedule holds.
  Schedule whole_locked() const {
    Schedule whole{schedule.authorization, schedule.pending};
    whole.pending.reserve(whole.pending.size() + delivering.size());
    for (const auto& d : delivering) whole.pending.push_back(d.request);
    return whole;
  }

  SavedSchedule::Whole whole_source() {
    return [this] { return whole_locked(); };
  }

  void rearm_locked() { wake.arm(earliest_second(schedule.pending)); }

  // After each change of the saved schedule: once the journal is worth folding into the file,
  // that happens on the worker when the changes have paused.
  void changed_locked() {
    last_change_us = steady_us();
    if (compaction_armed || stopping || !saved.wants_compaction()) return;
    compaction_armed = true;
    platform::SourcePtr timer(g_timeout_source_new(kCompactionQuietMs));
    g_source_set_callback(
        timer.get(), [](gpointer self) { return static_cast<Impl*>(self)->compact(); }, this, nullptr);
    g_source_attach(timer.get(), ctx.get());
  }

  gboolean compact() {
    std::lock_guard lock(m);
    if (stopping) return G_SOURCE_REMOVE;
    if (steady_us() - last_change_us < gint64{kCompactionQuietMs} * 1000) return G_SOURCE_CONTINUE;
    compaction_armed = false;
    if (auto failure = saved.save(whole_locked())) log(*failure);
    return G_SOURCE_REMOVE;
  }

  void record_removed_locked(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    if (auto failure = saved.removed(ids, whole_source())) log(*failure);
    changed_locked();
  }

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
          },
          [this] { server_appeared(); });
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
    retry.reset();
    std::unique_ptr<ServerClient> ending;
    {
      std::lock_guard lock(m);
      ending = std::move(client);
    }
    // Hand-overs still owed end here with an error; `stopping` keeps them from asking again.
    ending.reset();
    g_main_context_pop_thread_default(ctx.get());
  }

  // The next hand-over a refusal or a silence put off, if any.
  void arm_retry() {
    std::optional<std::int64_t> earliest;
    {
      std::lock_guard lock(m);
      if (stopping) return;
      for (const auto& d : delivering) {
        if (!d.in_flight && (!earliest || d.next_try_us < *earliest)) earliest = d.next_try_us;
      }
    }
    retry.reset();
    if (!earliest) return;
    const std::int64_t wait_ms = std::max<std::int64_t>(0, (*earliest - steady_us() + 999) / 1000);
    retry.reset(g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(wait_ms, G_MAXUINT))));
    g_source_set_callback(
        retry.get(),
        [](gpointer self) {
          static_cast<Impl*>(self)->check();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(retry.get(), ctx.get());
  }

  void server_appeared() {
    {
      std::lock_guard lock(m);
      const std::int64_t now = steady_us();
      for (auto& d : delivering) d.next_try_us = std::min(d.next_try_us, now);
    }
    check();
  }

  void check() {
    struct Handover {
      Request request;
      std::uint64_t serial;
    };
    std::vector<Handover> handing;
    ServerClient* shows = nullptr;
    Category titles;
    {
      std::lock_guard lock(m);
      if (stopping) return;
      const std::int64_t now_ms = wall_ms();
      const std::int64_t now_us = steady_us();
      shows = client.get();
      titles = options.category;
      DueSplit split = take_due(schedule.pending, now_ms, started_ms, limit_ms());
      for (auto& r : split.due) delivering.push_back(Delivery{std::move(r), next_serial++, now_ms, now_us});
      // Each one that goes has its line in the log before it leaves the saved schedule.
      std::vector<std::string> gone;
      gone.reserve(split.dropped.size());
      for (const auto& r : split.dropped) {
        log("dropped notification " + r.id +
            ": its time passed more than 10 minutes before the schedule was held again");
        gone.push_back(r.id);
      }
      std::erase_if(delivering, [&](Delivery& d) {
        if (d.in_flight || d.next_try_us > now_us) return false;
        const std::int64_t from_ms = std::max(d.request.fire_second * 1000, d.found_ms);
        if (shows == nullptr) {
          log("notification " + d.request.id + " not shown: no session bus");
        } else if (d.attempts > 0 && now_ms - from_ms > limit_ms()) {
          log("dropped notification " + d.request.id + ": the notification service did not take it in time");
        } else {
          d.in_flight = true;
          ++d.attempts;
          handing.push_back(Handover{d.request, d.serial});
          return false;
        }
        gone.push_back(d.request.id);
        return true;
      });
      record_removed_locked(gone);
      rearm_locked();
    }
    for (auto& h : handing) {
      const std::string id = h.request.id;
      shows->show(
          std::move(h.request), titles,
          [this, serial = h.serial, id](const std::optional<std::string>& failure) {
            handed_over(serial, id, failure);
          },
          [this, serial = h.serial] {
            std::lock_guard lock(m);
            return std::any_of(delivering.begin(), delivering.end(),
                               [&](const Delivery& d) { return d.serial == serial; });
          });
    }
    arm_retry();
  }

  // What the server answered to one hand-over.
  void handed_over(std::uint64_t serial, const std::string& id, const std::optional<std::string>& failure) {
    bool withdrawn = false;
    {
      std::lock_guard lock(m);
      if (stopping) return;
      auto it = std::find_if(delivering.begin(), delivering.end(),
                             [&](const Delivery& d) { return d.serial == serial; });
      if (it == delivering.end()) {
        // Cancelled while the server was being asked: what it shows now is no longer wanted.
        withdrawn = !failure;
      } else if (!failure) {
        delivering.erase(it);
        record_removed_locked({id});
      } else {
        if (it->attempts == 1) log("notification " + id + " not shown yet: " + *failure + "; asking again");
        it->in_flight = false;
        const std::int64_t first = options.retry_delay.count() * 1000;
        const int doublings = std::min(it->attempts - 1, 5);
        it->next_try_us = steady_us() + std::min(first << doublings, first * 30);
      }
    }
    if (withdrawn) {
      if (client) client->close({id});
      return;
    }
    if (failure) arm_retry();
  }
};

Centre::Centre(CentreOptions options) : impl_(std::make_unique<Impl>(std::move(options), *this)) {
  impl_->start();
}

Centre::~Centre() = default;

std::optional<Settings> Centre::settings() {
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
    if (auto failure = impl_->saved.save(impl_->whole_locked())) log(*failure);
  }
  return AuthorizationResult{true, false, {}};
}

AddReport Centre::add(std::vector<Request> requests) {
  std::lock_guard lock(impl_->m);
  // On disk first: a change that cannot be saved is not made.
  auto failure = impl_->saved.added(requests, [&] {
    Schedule whole = impl_->whole_locked();
    merge_requests(whole.pending, requests);
    return whole;
  });
  if (failure) {
    AddReport report;
    for (const auto& r : requests) report.refused.push_back(r.id);
    report.refusal = *failure;
    return report;
  }
  std::unordered_set<std::string> ids;
  for (const auto& r : requests) ids.insert(r.id);
  // A request due and not yet shown under the same id gives way to the new one, as on disk.
  std::erase_if(impl_->delivering, [&](const Delivery& d) { return ids.count(d.request.id) != 0; });
  merge_requests(impl_->schedule.pending, std::move(requests));
  impl_->rearm_locked();
  impl_->changed_locked();
  return {};
}

std::optional<std::vector<Request>> Centre::pending() {
  std::lock_guard lock(impl_->m);
  return impl_->schedule.pending;
}

std::vector<Request> Centre::delivered() {
  ServerClient* client = impl_->settled_client();
  return client != nullptr ? client->shown() : std::vector<Request>{};
}

std::optional<std::string> Centre::remove_pending(const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> gone(ids.begin(), ids.end());
  std::lock_guard lock(impl_->m);
  std::vector<std::string> removed;
  for (const auto& r : impl_->schedule.pending) {
    if (gone.count(r.id) != 0) removed.push_back(r.id);
  }
  for (const auto& d : impl_->delivering) {
    if (gone.count(d.request.id) != 0) removed.push_back(d.request.id);
  }
  if (removed.empty()) return std::nullopt;
  remove_requests(impl_->schedule.pending, gone);
  std::erase_if(impl_->delivering, [&](const Delivery& d) { return gone.count(d.request.id) != 0; });
  impl_->record_removed_locked(removed);
  impl_->rearm_locked();
  return std::nullopt;
}

std::optional<std::string> Centre::remove_occurrences(const std::set<std::string>& occ_ids) {
  auto of_them = [&](const Request& r) {
    // Most requests name their occurrence: no copy of it to look it up.
    if (r.occ_id) return occ_ids.count(*r.occ_id) != 0;
    auto occ = occurrence_of(r);
    return occ && occ_ids.count(*occ) != 0;
  };
  std::vector<std::string> ids;
  {
    std::lock_guard lock(impl_->m);
    for (const auto& r : impl_->schedule.pending) {
      if (of_them(r)) ids.push_back(r.id);
    }
    for (const auto& d : impl_->delivering) {
      if (of_them(d.request)) ids.push_back(d.request.id);
    }
  }
  if (!ids.empty()) remove_pending(ids);
  std::vector<std::string> shown;
  for (const auto& r : delivered()) {
    if (of_them(r)) shown.push_back(r.id);
  }
  if (!shown.empty()) remove_delivered(shown);
  return std::nullopt;
}

void Centre::set_category(Category category) {
  std::lock_guard lock(impl_->m);
  impl_->options.category = std::move(category);
}

std::optional<std::string> Centre::remove_delivered(const std::vector<std::string>& ids) {
  if (ServerClient* client = impl_->settled_client()) client->close({ids.begin(), ids.end()});
  return std::nullopt;
}

}  // namespace mirelo::notify
