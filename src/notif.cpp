#include "notif.h"

#include <exception>
#include <mutex>
#include <utility>

#include "ffi.h"
#include "lang.h"
#include "platform/common/log.h"
#include "platform/common/utf8.h"

namespace mirelo::notif {
namespace {

std::mutex actions_mutex;
std::vector<Json> actions;  // NotifAction records not yet drained, in arrival order

std::mutex hook_mutex;
std::shared_ptr<AppHandle> on_action_hook;  // set by the first init, never replaced

// A NotifAction: all three keys, all texts. The error names what is wrong.
bool read_action(const std::string& text, Json& action, std::string& error) {
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::exception& e) {
    error = e.what();
    return false;
  }
  if (!parsed.is_object()) {
    error = "expected an object, found " + std::string(parsed.type_name());
    return false;
  }
  action = Json::object();
  for (const char* key : {"action", "occId", "notifId"}) {
    auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_string()) {
      error = std::string("missing text field `") + key + "`";
      return false;
    }
    action[key] = *it;
  }
  return true;
}

Answer argument_error(const char* command, const char* argument, const std::string& detail) {
  return Answer::error(std::string("invalid args `") + argument + "` for command `" + command +
                       "`: " + detail);
}

bool read_texts(const Json& list, std::vector<std::string>& out) {
  if (!list.is_array()) return false;
  for (const auto& v : list) {
    if (!v.is_string()) return false;
    out.push_back(v.get<std::string>());
  }
  return true;
}

std::string dump(const std::vector<std::string>& texts) {
  return Json(texts).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool init(std::shared_ptr<AppHandle> app, bool (*bridge_init)(mrl_notif_action_callback)) {
  {
    std::lock_guard lock(hook_mutex);
    if (!on_action_hook) on_action_hook = std::move(app);
  }
  return bridge_init(&on_action);
}

void on_action(const char* text) {
  if (text == nullptr) return;
  const std::string received = platform::repair_utf8(text);
  Json action;
  std::string error;
  if (!read_action(received, action, error)) {
    platform::log_line("notif", "回调 JSON 解析失败：" + error + " / " + received);
    return;
  }
  const bool open = action["action"] == "open";
  {
    std::lock_guard lock(actions_mutex);
    actions.push_back(std::move(action));
  }
  std::shared_ptr<AppHandle> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = on_action_hook;
  }
  if (!hook) return;
  // Queued first, so the drain that the event triggers finds the action. This runs on the
  // bridge's delivering thread, below C frames: nothing may escape, and a window that cannot be
  // shown must not keep the page from hearing of the action.
  if (open) {
    try {
      hook->show_main();
    } catch (const std::exception& e) {
      platform::log_line("notif", std::string("cannot show the main window: ") + e.what());
    }
  }
  try {
    hook->emit("notif-action", nullptr);
  } catch (const std::exception&) {
    // The action stays queued; the page drains it at its next start or event.
  }
}

Json drain_actions() {
  std::vector<Json> taken;
  {
    std::lock_guard lock(actions_mutex);
    taken.swap(actions);
  }
  Json out = Json::array();
  for (auto& a : taken) out.push_back(std::move(a));
  return out;
}

Json status(BridgeNoArg bridge) {
  Json parsed = Json::parse(ffi::take(bridge()), nullptr, false);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

Json request(BridgeNoArg bridge) { return status(bridge); }

std::vector<std::string> schedule(const Json& list, BridgeTextIn bridge) {
  const auto argument = ffi::cstring(list.dump(-1, ' ', false, Json::error_handler_t::replace));
  const std::string answer = ffi::take(bridge(argument.get()));
  Json parsed = Json::parse(answer, nullptr, false);
  if (parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array()) {
    std::vector<std::string> warnings;
    for (const auto& e : parsed["errors"]) {
      if (e.is_string()) warnings.push_back(e.get<std::string>());
    }
    return warnings;
  }
  return {lang::tr("原生返回无法解析：", "Unreadable native response: ") + answer};
}

void cancel(const std::vector<std::string>& ids, BridgeVoidIn bridge) {
  const auto argument = ffi::cstring(dump(ids));
  bridge(argument.get());
}

void cancel_occ(const std::vector<std::string>& occ_ids, BridgeVoidIn bridge) { cancel(occ_ids, bridge); }

std::vector<std::string> pending(BridgeNoArg bridge) {
  Json parsed = Json::parse(ffi::take(bridge()), nullptr, false);
  std::vector<std::string> ids;
  if (!read_texts(parsed, ids)) return {};
  return ids;
}

bool read_requests(const Json& list, Json& requests, std::string& error) {
  if (!list.is_array()) {
    error = "expected a list of notification requests";
    return false;
  }
  requests = Json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& item = list[i];
    const std::string where = "request " + std::to_string(i) + ": ";
    if (!item.is_object()) {
      error = where + "expected an object";
      return false;
    }
    auto field = [&](const char* key, bool (Json::*is)() const noexcept) -> bool {
      auto it = item.find(key);
      if (it != item.end() && ((*it).*is)()) return true;
      error = where + "missing or ill-typed field `" + key + "`";
      return false;
    };
    if (!field("id", &Json::is_string) || !field("occId", &Json::is_string) ||
        !field("title", &Json::is_string) || !field("body", &Json::is_string) ||
        !field("fireAt", &Json::is_number) || !field("timeSensitive", &Json::is_boolean)) {
      return false;
    }
    auto sound = item.find("sound");
    if (sound != item.end() && !sound->is_null() && !sound->is_string()) {
      error = where + "field `sound` must be a text or null";
      return false;
    }
    auto buttons = item.find("actions");
    if (buttons != item.end() && !buttons->is_null() && !buttons->is_boolean()) {
      error = where + "field `actions` must be a boolean";
      return false;
    }
    requests.push_back(
        Json{{"id", item["id"]},
             {"occId", item["occId"]},
             {"title", item["title"]},
             {"body", item["body"]},
             {"fireAt", item["fireAt"].get<double>()},
             {"timeSensitive", item["timeSensitive"]},
             {"sound", sound != item.end() ? *sound : Json(nullptr)},
             {"actions", buttons != item.end() && buttons->is_boolean() ? buttons->get<bool>() : true}});
  }
  return true;
}

Answer cmd_notif_status() { return Answer::value(status()); }

Answer cmd_notif_request() { return Answer::value(request()); }

Answer cmd_notif_schedule(const Json& list) {
  Json requests;
  std::string error;
  if (!read_requests(list, requests, error)) return argument_error("notif_schedule", "list", error);
  return Answer::value(Json(schedule(requests)));
}

Answer cmd_notif_cancel(const Json& ids) {
  std::vector<std::string> texts;
  if (!read_texts(ids, texts)) return argument_error("notif_cancel", "ids", "expected a list of texts");
  cancel(texts);
  return Answer::null();
}

Answer cmd_notif_cancel_occ(const Json& occIds) {
  std::vector<std::string> texts;
  if (!read_texts(occIds, texts))
    return argument_error("notif_cancel_occ", "occIds", "expected a list of texts");
  cancel_occ(texts);
  return Answer::null();
}

Answer cmd_notif_pending() { return Answer::value(Json(pending())); }

Answer cmd_notif_drain_actions() { return Answer::value(drain_actions()); }

Answer cmd_open_notification_settings() {
  mrl_open_notification_settings();
  return Answer::null();
}

Answer cmd_sound_preview(const std::string& name) {
  const auto argument = ffi::cstring(name);
  return Answer::value(mrl_sound_preview(argument.get()));
}

}  // namespace mirelo::notif
