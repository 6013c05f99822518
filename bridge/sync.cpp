// The sync exports: whether sync can run in this build, the core's operations as JSON texts, the
// fast path that silences notifications of records finished elsewhere, and the backstop that
// fetches every 60 seconds and after the computer wakes.

#include "sync.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "mrl_sync.h"
#include "notif.h"
#include "platform/cloud/account.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/notify/layout.h"
#include "sync_core.h"
#include "util.h"

namespace mirelo::bridge::sync {
namespace {

// Exposes the sync core to the host as C functions, most of which answer with JSON text, and keeps
// one thread fetching in the background. The start export hooks the core's two callbacks, starts
// the core and then the backstop. Arriving changes come back through fast_path, which silences
// notifications before it calls the host. Exports that work on the core first turn down an
// unpackaged run, and those taking items parse the whole list before the core sees one. The host's
// callback is shared by the init export and the core's hooks, hence atomic.
std::atomic<mrl_sync_remote_callback> sync_remote_callback{nullptr};
// Guards backstop_started, so two starts at the same moment cannot both go on to make the
// backstop.
std::mutex backstop_lock;
bool backstop_started = false;

void log(const std::string& line) { platform::log_line("sync", line); }

// No value means that sync may run. The exports ask this before they touch SyncCore::shared(), so
// a development run does not create a core or its folder through them.
std::optional<std::string> unsupported_reason() {
  if (notify::current_layout().packaged) return std::nullopt;
  return loc("开发模式（不是安装的版本）不同步",
             "Sync is off in development mode (not running as the installed build)");
}

}  // namespace

std::string account_report(const std::filesystem::path& file) {
  const cloud::AccountRead read = cloud::read_account(file);
  switch (read.state) {
    case cloud::AccountRead::State::None:
      return "missing";
    case cloud::AccountRead::State::Valid:
      return "ok";
    case cloud::AccountRead::State::Refused:
      // A refused file has its cause in read.fault, which the second switch turns into the status
      // word.
      break;
  }
  using Fault = platform::AccountFault;
  switch (read.fault) {
    case Fault::NotRegular:
      return "notFile";
    case Fault::NotOwner:
      return "owner";
    case Fault::OpenToOthers:
      return "mode";
    case Fault::Unreadable:
      return "unreadable";
    case Fault::Server:
      return "server";
    case Fault::PlainHttp:
      return "http";
    case Fault::Database:
      return "database";
    case Fault::Malformed:
    // A refusal that carries no particular fault is still reported as "malformed", so it cannot
    // pass for "ok".
    case Fault::None:
      break;
  }
  return "malformed";
}

namespace {

// The "error" key is left out entirely when there is no error, so a reader has to test for its
// presence and not for null.
Json result(bool ok, const std::optional<std::string>& error = std::nullopt) {
  Json out{{"ok", ok}};
  if (error) out["error"] = *error;
  return out;
}

// The items of a JSON array text, or the description of what is wrong with it.
bool read_items(const char* text, std::vector<SyncItem>& items, std::string& problem) {
  // Text that does not parse comes back as a discarded value, which is not an array either, so one
  // test catches both failures and the message tells them apart.
  const Json parsed = platform::parse_outside_json<Json>(read_text(text));
  if (!parsed.is_array()) {
    problem = parsed.is_discarded() ? "not valid JSON" : "not a list";
    return false;
  }
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    auto item = item_of_json(parsed[i]);
    if (!item) {
      // The index counts from 0: for a list of one good item and the number 5, the problem reads
      // "element 1 is not a sync item". The good item is already in `items` by then, so the
      // callers drop the list on false.
      problem = "element " + std::to_string(i) + " is not a sync item";
      return false;
    }
    items.push_back(std::move(*item));
  }
  return true;
}

std::string malformed(const std::string& problem) {
  return loc("同步条目格式错误：" + problem, "Malformed sync item: " + problem);
}

// Runs as the core's remote-changes hook. The host is called even when no id is to be silenced,
// since an arriving task, for example, is still a change it has to hear about.
void fast_path(const std::vector<SyncItem>& items) {
  const auto ids = occurrences_to_silence(items);
  if (!ids.empty()) {
    removeAll(ids);
    log("fast path: silenced " + std::to_string(ids.size()) + " occurrences");
  }
  // One load into a local, so the pointer tested is the pointer called even if mrl_sync_init
  // stores another in between.
  if (auto callback = sync_remote_callback.load()) callback();
}

// The web side reads the status on "sync-remote"; a database deletion must reach it before the
// next remote change does.
void full_upload_needed() {
  if (auto callback = sync_remote_callback.load()) callback();
}

// Reached at every supported mrl_sync_start with a device id, but only the first call makes the
// thread; later ones would otherwise add further fetching loops.
void start_backstop() {
  std::lock_guard lock(backstop_lock);
  if (backstop_started) return;
  backstop_started = true;
  // Made after the core (mrl_sync_start takes the core first), so at exit it stops before the
  // core it fetches through is destroyed.
  static Backstop backstop(Backstop::Options{});
}

}  // namespace

// Looks only at the payloads and record names, and returns a set, so an occurrence named by
// several items is silenced once.
std::set<std::string> occurrences_to_silence(const std::vector<SyncItem>& items) {
  std::set<std::string> ids;
  for (const auto& item : items) {
    const Json payload = platform::parse_outside_json<Json>(item.payload);
    if (!payload.is_object()) {
      log("fast path: unreadable payload " + item.record_name);
      // One unreadable payload costs only its own item; the rest of the batch is still examined.
      continue;
    }
    if (item.kind == "occurrence") {
      auto cancelled = payload.find("reminderCancelled");
      auto state = payload.find("state");
      // Presence and type are tested before the value is taken, because get<bool>() throws on
      // another type and that would abandon the whole batch.
      bool counts = cancelled != payload.end() && cancelled->is_boolean() && cancelled->get<bool>();
      if (state != payload.end() && state->is_string()) {
        const auto& s = state->get_ref<const std::string&>();
        // Either sign is enough: a "snoozed" state counts without the flag, and reminderCancelled
        // set to true counts whatever the state is.
        counts = counts || s == "completed" || s == "skipped" || s == "archived" || s == "snoozed";
      }
      const std::string prefix = "occurrence:";
      // rfind with position 0 tests for a leading prefix. "occurrence:42" gives the id "42", the
      // bare form that removeAll is handed; a name without the prefix is passed over.
      if (counts && item.record_name.rfind(prefix, 0) == 0) {
        ids.insert(item.record_name.substr(prefix.size()));
      }
    } else if (item.kind == "tombstone") {
      // A tombstone names the deleted record inside its payload, so kind and id are read there and
      // not from the record name. The tombstone of a task silences nothing.
      auto kind = payload.find("kind");
      auto id = payload.find("id");
      if (kind != payload.end() && kind->is_string() && kind->get<std::string>() == "occurrence" &&
          id != payload.end() && id->is_string()) {
        ids.insert(id->get<std::string>());
      }
    }
  }
  return ids;
}

// Owned jointly by the Backstop and its thread, so the pointers to `options` given to GLib stay
// valid while the loop runs. The context must stay declared before the loop, which is made from
// it.
struct Backstop::Loop {
  platform::ContextPtr context{g_main_context_new()};
  platform::LoopPtr loop{g_main_loop_new(context.get(), FALSE)};
  Options options;
};

namespace {

gboolean on_backstop_timer(gpointer data) {
  // The fetch blocks this loop, so a wake signal or the next tick waits for it and two fetches of
  // one backstop do not overlap.
  static_cast<const Backstop::Options*>(data)->fetch("timer");
  return G_SOURCE_CONTINUE;
}

void on_prepare_for_sleep(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                          const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                          gpointer data) {
  // Starts as TRUE so that a signal with unexpected parameters counts as going to sleep and starts
  // no fetch. It has to be a gboolean, because "b" makes g_variant_get write an int-sized value.
  gboolean going_to_sleep = TRUE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    g_variant_get(parameters, "(b)", &going_to_sleep);
  }
  if (!going_to_sleep) static_cast<const Backstop::Options*>(data)->fetch("wake");
}

// Returns null when the connection fails; no GError is asked for, so the cause is not reported. An
// explicit address gets a connection of its own, and the message-bus flag makes GDBus register it
// with the bus, as signal matching needs.
platform::GObjectPtr<GDBusConnection> backstop_bus(const std::string& address) {
  if (address.empty()) {
    return platform::GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
  }
  return platform::GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

void run_backstop(const std::shared_ptr<Backstop::Loop>& loop) {
  // Must come before the subscription: GDBus delivers a signal in the context that was the
  // thread's default when it was subscribed, and only this context is run by the loop below.
  g_main_context_push_thread_default(loop->context.get());
  // 60000 ms becomes a source of 60 whole seconds, while 1500 ms takes the millisecond source,
  // since the division would cut it to 1 second.
  const auto ms = loop->options.interval.count();
  // Whole seconds let the system group the wake-up with others.
  platform::SourcePtr timer(ms % 1000 == 0 ? g_timeout_source_new_seconds(static_cast<guint>(ms / 1000))
                                           : g_timeout_source_new(static_cast<guint>(ms)));
  g_source_set_callback(timer.get(), &on_backstop_timer, &loop->options, nullptr);
  g_source_attach(timer.get(), loop->context.get());
  // Without a bus (none on this machine) the timer still runs.
  const auto bus = backstop_bus(loop->options.bus_address);
  guint subscription = 0;
  if (bus) {
    subscription = g_dbus_connection_signal_subscribe(
        bus.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_prepare_for_sleep, &loop->options,
        nullptr);
  }
  g_main_loop_run(loop->loop.get());
  // The system bus connection is shared within the process and can outlive this thread, so a
  // subscription left on it would keep a pointer into the loop's options.
  if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  g_source_destroy(timer.get());
  g_main_context_pop_thread_default(loop->context.get());
}

}  // namespace

Backstop::Backstop(Options options) : loop_(std::make_shared<Loop>()) {
  // The options are in place before the thread starts, so the thread can read them without a lock.
  loop_->options = std::move(options);
  thread_ = std::thread(&run_backstop, loop_);
}

Backstop::~Backstop() {
  // Through a source of the loop's own context: it runs once the loop does, also when the
  // thread has not reached the loop yet (a quit before the run would be forgotten).
  platform::SourcePtr quit(g_idle_source_new());
  g_source_set_callback(
      quit.get(),
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop_->loop.get(), nullptr);
  g_source_attach(quit.get(), loop_->context.get());
  // Must be reached before the members go: destroying a std::thread that is still joinable ends
  // the process.
  thread_.join();
}

// Both backstop events end here, and `reason` serves only the log. A failure is logged and not
// retried at once; the next tick tries again.
void fetch_in_background(const std::string& reason) {
  auto& core = SyncCore::shared();
  // True before the first mrl_sync_start has made the engine; there is nothing to fetch through
  // yet.
  if (!core.is_started()) return;
  if (!core.status().signed_in) {
    // The account may have been set up or mended since (or one refused login was a slip): look
    // again, without a network call, and fetch when it reads.
    core.refresh_account();
    if (!core.status().signed_in) return;
  }
  // A failed fetch also skips the send below; pending records stay in the outbox for a later
  // round.
  if (auto error = core.fetch_now()) {
    log("backstop fetch (" + reason + ") failed: " + *error);
    return;
  }
  // Pending counts the outbox, so this also picks up records whose own send after mrl_sync_enqueue
  // failed.
  if (core.status().pending >= 1) {
    if (auto error = core.send_now()) log("backstop fetch (" + reason + ") failed: " + *error);
  }
}

}  // namespace mirelo::bridge::sync

using mirelo::bridge::cString;
using mirelo::bridge::guarded;
using mirelo::bridge::jsonString;
using mirelo::bridge::loc;
using mirelo::bridge::sync::account_report;
using mirelo::bridge::sync::Json;
using mirelo::bridge::sync::result;
using mirelo::bridge::sync::SyncCore;
using mirelo::bridge::sync::unsupported_reason;

// Null is accepted and turns the calls off, since both hooks test the pointer before they use it.
extern "C" void mrl_sync_init(mrl_sync_remote_callback callback) noexcept {
  guarded([&] { mirelo::bridge::sync::sync_remote_callback.store(callback); });
}

// "ok" and "signedIn" are false when the account cannot be used, yet the engine exists by then and
// records can already be queued.
extern "C" char* mrl_sync_start(const char* device_id) noexcept {
  return cString(guarded(jsonString(result(false)), [&] {
    if (auto reason = unsupported_reason()) {
      return jsonString(Json{{"ok", false}, {"supported", false}, {"signedIn", false}, {"error", *reason}});
    }
    const std::string id = mirelo::bridge::read_text(device_id);
    if (id.empty()) {
      return jsonString(Json{{"ok", false},
                             {"supported", true},
                             {"signedIn", false},
                             {"error", loc("设备 id 为空", "Device ID is empty")}});
    }
    auto& core = SyncCore::shared();
    // Both hooks are set before start, so a change the new engine reports at once finds them in
    // place.
    core.set_on_remote_changes(&mirelo::bridge::sync::fast_path);
    core.set_on_full_upload_needed(&mirelo::bridge::sync::full_upload_needed);
    const bool started = core.start(id);
    // Started even when the account was not usable: its fetches look at the account again, so an
    // account set up later is picked up without another start.
    mirelo::bridge::sync::start_backstop();
    if (started) return jsonString(Json{{"ok", true}, {"supported", true}, {"signedIn", true}});
    const auto status = core.status();
    return jsonString(Json{{"ok", false},
                           {"supported", true},
                           {"signedIn", false},
                           {"error", status.last_error.value_or(
                                         loc("没有登录同步服务器", "Not signed in to the sync server"))}});
  }));
}

// "ok" means that the items were accepted by the core, not that they reached the server. Sending
// comes afterwards, and its failure shows in the log and possibly the status, not in this answer.
extern "C" char* mrl_sync_enqueue(const char* items_json) noexcept {
  return cString(guarded(jsonString(result(false)), [&] {
    if (auto reason = unsupported_reason()) return jsonString(result(false, reason));
    std::vector<mirelo::bridge::sync::SyncItem> items;
    std::string problem;
    if (!mirelo::bridge::sync::read_items(items_json, items, problem)) {
      return jsonString(result(false, mirelo::bridge::sync::malformed(problem)));
    }
    try {
      SyncCore::shared().enqueue(items);
    } catch (const mirelo::bridge::sync::SyncError& e) {
      return jsonString(result(false, std::string(e.what())));
    }
    // Sending talks to the server, so it runs on a thread of its own and the caller gets its
    // answer at once. The shared core is not deleted, so the detached thread can keep using it.
    std::thread([] {
      if (auto error = SyncCore::shared().send_now()) mirelo::bridge::sync::log("sendNow failed: " + *error);
    }).detach();
    return jsonString(result(true));
  }));
}

extern "C" char* mrl_sync_peek_inbox(void) noexcept {
  // The largest limit stands for the whole inbox; peek_inbox cuts it down to what is held.
  return mrl_sync_peek_inbox_page(0, std::numeric_limits<std::size_t>::max());
}

// Reading removes nothing. Offsets count in the inbox as it is at the call, so acknowledging
// shifts them: after the first 2 of 5 items are acknowledged, the next page starts at offset 0
// again, not at 2.
extern "C" char* mrl_sync_peek_inbox_page(size_t offset, size_t limit) noexcept {
  return cString(guarded(std::string("[]"), [&] {
    if (unsupported_reason()) return std::string("[]");
    const auto inbox = SyncCore::shared().peek_inbox(offset, limit);
    Json list = Json::array();
    for (const auto& item : inbox) list.push_back(mirelo::bridge::sync::json_of_item(item));
    std::string text = jsonString(list);
    // A list does not encode as "null", so this text can only mean that the encoding failed. The
    // host then sees an empty inbox and acknowledges nothing, which keeps the items held.
    if (text == "null") {
      mirelo::bridge::sync::log("encode inbox failed, " + std::to_string(inbox.size()) +
                                " items left in inbox");
      return std::string("[]");
    }
    return text;
  }));
}

// Takes items as peek returned them, since the core matches by item equality and not by position.
// An item that is no longer held does no harm.
extern "C" char* mrl_sync_ack_inbox(const char* items_json) noexcept {
  return cString(guarded(jsonString(result(false)), [&] {
    if (auto reason = unsupported_reason()) return jsonString(result(false, reason));
    std::vector<mirelo::bridge::sync::SyncItem> items;
    std::string problem;
    if (!mirelo::bridge::sync::read_items(items_json, items, problem)) {
      return jsonString(result(false, mirelo::bridge::sync::malformed(problem)));
    }
    SyncCore::shared().ack_inbox(items);
    return jsonString(result(true));
  }));
}

// Blocks the calling thread until the fetch ends. Unlike the backstop, it gives each reason for
// not fetching back to the caller.
extern "C" char* mrl_sync_fetch_now(void) noexcept {
  return cString(guarded(jsonString(result(false)), [] {
    if (auto reason = unsupported_reason()) return jsonString(result(false, reason));
    auto& core = SyncCore::shared();
    if (!core.is_started()) {
      return jsonString(result(false, loc("同步引擎还没启动", "Sync engine hasn’t started")));
    }
    if (!core.status().signed_in) {
      // The sign-in state may be out of date, so the account is checked once more before the call
      // is turned down.
      core.refresh_account();
      if (!core.status().signed_in) {
        return jsonString(result(false, loc("没有登录同步服务器", "Not signed in to the sync server")));
      }
    }
    auto failure = core.fetch_now();
    return jsonString(failure ? result(false, failure) : result(true));
  }));
}

extern "C" char* mrl_sync_status(void) noexcept {
  return cString(guarded(std::string("null"), [] {
    if (auto reason = unsupported_reason()) {
      return jsonString(Json{{"supported", false},
                             {"reason", *reason},
                             {"started", false},
                             {"signedIn", false},
                             {"pending", 0}});
    }
    auto& core = SyncCore::shared();
    const bool started = core.is_started();
    const auto s = core.status();
    // Values that may be absent are written as null and their keys kept, so the supported answer
    // has the same keys each time.
    return jsonString(Json{
        {"supported", true},
        {"reason", ""},
        {"started", started},
        {"signedIn", s.signed_in},
        {"lastSyncAt", s.last_sync_at ? Json(*s.last_sync_at) : Json(nullptr)},
        {"lastError", s.last_error ? Json(*s.last_error) : Json(nullptr)},
        {"pending", s.pending},
        {"inbox", s.inbox},
        {"fullUploadNeeded", s.full_upload_needed ? Json(*s.full_upload_needed) : Json(nullptr)},
        {"account", account_report(mirelo::cloud::account_file_path().value_or(std::filesystem::path()))}});
  }));
}

extern "C" void mrl_sync_shutdown(void) noexcept {
  // Goes through shutdown_shared and not shared(), so a process that never used sync does not
  // create a core only to stop it.
  guarded([] { SyncCore::shutdown_shared(); });
}

// `mark` is the fullUploadNeeded value the host worked from; the core clears the request only
// while it still holds that same value.
extern "C" char* mrl_sync_full_upload_done(long long mark) noexcept {
  return cString(guarded(jsonString(result(false)), [&] {
    if (auto reason = unsupported_reason()) return jsonString(result(false, reason));
    SyncCore::shared().full_upload_done(mark);
    return jsonString(result(true));
  }));
}
