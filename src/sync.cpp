/*
 * Carries the page's sync commands to the native bridge and wraps its JSON replies as answers.
 * Lists of items go out through with_items, and inbox text comes back through inbox_of. In the
 * other direction the bridge calls on_remote, which emits through the hook that init stored, so
 * until init has run a remote change is dropped.
 */
#include "src/sync.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

#include "src/blocking.h"
#include "src/ffi.h"
#include "src/lang.h"

namespace mirelo::sync {
namespace {

std::mutex hook_mutex;
std::shared_ptr<AppHandle> on_remote_hook;  // set by the first init, never replaced
std::atomic<bool> focus_fetch_running{false};

// Items as the page sent them: the JSON text of the list (the bulk lane's body, handed to the
// bridge as it is, never parsed here) or the list itself (a message).
Json with_items(const Json& items, char* (*bridge)(const char*)) {
  const std::string text = items.is_string() ? items.get<std::string>()
                                             : items.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The bridge takes a C string, so a raw NUL would cut the list short. Only text passed on as it
  // came can hold one; dump escapes it.
  if (text.find('\0') != std::string::npos) {
    return Json{{"ok", false},
                {"error", lang::tr("同步条目含非法字符", "A sync item contains invalid characters")}};
  }
  return json_of(bridge(text.c_str()));
}

Json inbox_of(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    (void)std::fprintf(stderr, "[sync] 收件箱 JSON 解析失败：%s\n", "invalid JSON");
    return Json::array();
  }
  return parsed;
}

}  // namespace

void init(std::shared_ptr<AppHandle> app, void (*bridge_init)(mrl_sync_remote_callback)) {
  {
    std::lock_guard lock(hook_mutex);
    if (!on_remote_hook) on_remote_hook = std::move(app);
  }
  // Registered after the hook is stored and the lock released: on_remote takes the same mutex, so
  // a callback made from inside this call neither blocks nor misses the hook.
  bridge_init(&on_remote);
}

void on_remote() {
  std::shared_ptr<AppHandle> hook;
  {
    std::lock_guard lock(hook_mutex);
    // The copy keeps the handle alive while emit runs without the lock.
    hook = on_remote_hook;
  }
  if (!hook) return;
  // Called below the bridge's C frames: a failure to emit is dropped.
  try {
    hook->emit("sync-remote", nullptr);
  } catch (const std::exception&) {
  }
}

Json enqueue(const Json& items, BridgeTextIn bridge) { return with_items(items, bridge); }

Json ack_inbox(const Json& items, BridgeTextIn bridge) { return with_items(items, bridge); }

Json peek_inbox(BridgeNoArg bridge) { return inbox_of(notif::ffi::take(bridge())); }

Json peek_inbox_page(std::size_t offset, std::size_t limit, BridgePage bridge) {
  return inbox_of(notif::ffi::take(bridge(offset, limit)));
}

Answer cmd_sync_start(const std::string& device_id) {
  return Answer::value(json_of(mrl_sync_start(notif::ffi::cstring(device_id).get())));
}

Answer cmd_sync_enqueue(const Json& items) { return Answer::value(enqueue(items)); }

Answer cmd_sync_peek_inbox(const Json& args) {
  // Either key alone asks for a page, so an offset without a limit is an error, not a request for
  // the whole inbox.
  const bool paged = args.contains("offset") || args.contains("limit");
  if (!paged) return Answer::value(peek_inbox());
  const auto whole = [&](const char* key) -> std::optional<std::size_t> {
    // A parsed -1 or 1.5 is not an unsigned number and gives nothing.
    if (!args.contains(key) || !args.at(key).is_number_unsigned()) return std::nullopt;
    return static_cast<std::size_t>(args.at(key).get<std::uint64_t>());
  };
  const auto offset = whole("offset");
  const auto limit = whole("limit");
  if (!offset || !limit || *limit == 0) {
    return Answer::error(lang::tr("读取收件箱的范围无效", "Invalid range for reading the inbox"));
  }
  return Answer::value(peek_inbox_page(*offset, *limit));
}

Answer cmd_sync_ack_inbox(const Json& items) { return Answer::value(ack_inbox(items)); }

Answer cmd_sync_status() { return Answer::value(json_of(mrl_sync_status())); }

Answer cmd_sync_full_upload_done(const Json& mark) {
  // 9223372036854775807 still fits the bridge's signed argument; one more would turn negative in
  // the conversion.
  if (!mark.is_number_integer() || (mark.is_number_unsigned() && mark.get<std::uint64_t>() > INT64_MAX)) {
    return Answer::value(Json{{"ok", false}, {"error", lang::tr("同步标记无效", "Invalid sync mark")}});
  }
  return Answer::value(json_of(mrl_sync_full_upload_done(mark.get<long long>())));
}

void fetch_on_focus(framework::Pool& pool) {
  // exchange returns the old value, so of two focus events close together only the first starts a
  // fetch.
  if (focus_fetch_running.exchange(true)) return;
  blocking(
      pool,
      [] {
        json_of(mrl_sync_fetch_now());
        return Answer::null();
      },
      [](const Answer&) { focus_fetch_running = false; });
}

}  // namespace mirelo::sync
