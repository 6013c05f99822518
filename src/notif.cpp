#include "src/notif.h"

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "bridge/notif_request.h"
#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/common/utf8.h"
#include "src/ffi.h"
#include "src/lang.h"

namespace mirelo::notif {
namespace {

// The module's process-wide state: the queue of actions not yet drained (`notif::ACTIONS`) and
// the hook set by the first init (`notif::ON_ACTION`). The bridge calls back through a plain
// function pointer, so the one instance is reached through state().
class ActionState {
 public:
  void set_hook_once(std::shared_ptr<AppHandle> app) {
    std::lock_guard lock(m_);
    if (!hook_) hook_ = std::move(app);
  }
  std::shared_ptr<AppHandle> hook() {
    std::lock_guard lock(m_);
    return hook_;
  }
  void push(Json action) {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(action));
  }
  std::vector<Json> take() {
    std::lock_guard lock(m_);
    return std::exchange(queue_, {});
  }

 private:
  std::mutex m_;  // held for the append, the take or the hook's copy only
  std::vector<Json> queue_;
  std::shared_ptr<AppHandle> hook_;
};

ActionState& state() {
  static ActionState instance;
  return instance;
}

// Outside JSON with the parser's own message when it is refused.
Json parse_answer(const std::string& text, std::string* error = nullptr) {
  Json parsed = platform::parse_outside_json<Json>(text);
  if (parsed.is_discarded() && error != nullptr) {
    if (!platform::json_depth_within(text)) {
      *error = "nested deeper than " + std::to_string(platform::kMaxJsonDepth) + " levels";
    } else {
      try {
        const Json reparsed = Json::parse(platform::repair_lone_surrogate_escapes(text));
        static_cast<void>(reparsed);
      } catch (const Json::exception& e) {
        *error = e.what();
      }
    }
  }
  return parsed;
}

// A NotifAction: all three keys, all texts. The error names what is wrong. The window's
// activation token, when the bridge sent one, goes to `token`; the page never sees it.
bool read_action(const std::string& text, Json& action, std::string& token, std::string& error) {
  const Json parsed = parse_answer(text, &error);
  if (parsed.is_discarded()) return false;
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
  if (auto it = parsed.find("activationToken"); it != parsed.end() && it->is_string()) {
    token = it->get<std::string>();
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

// The bridge's word that the schedule's holder did not answer: an object holding only a text
// "error".
std::optional<std::string> holder_error(const Json& answer) {
  if (!answer.is_object() || answer.size() != 1) return std::nullopt;
  auto it = answer.find("error");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Answer unreadable(const std::string& answer) {
  return Answer::error(lang::tr("原生返回无法解析：", "Unreadable native response: ") + answer);
}

Answer removal(const std::vector<std::string>& ids, BridgeTextIn bridge) {
  const auto argument = ffi::cstring(dump(ids));
  const std::string answer = ffi::take(bridge(argument.get()));
  const Json parsed = parse_answer(answer);
  if (parsed.is_null()) return Answer::null();
  if (auto error = holder_error(parsed)) return Answer::error(*error);
  return unreadable(answer);
}

}  // namespace

bool init(std::shared_ptr<AppHandle> app, bool (*bridge_init)(mrl_notif_action_callback)) {
  state().set_hook_once(std::move(app));
  return bridge_init(&on_action);
}

void on_action(const char* text) {
  if (text == nullptr) return;
  const std::string received = platform::repair_utf8(text);
  Json action;
  std::string token;
  std::string error;
  if (!read_action(received, action, token, error)) {
    // The text as received, unless it carries an activation token, which stays out of the log.
    const bool carries_token = received.find("activationToken") != std::string::npos;
    platform::log_line("notif", "回调 JSON 解析失败：" + error + " / " + (carries_token ? "…" : received));
    return;
  }
  const bool open = action["action"] == "open";
  state().push(std::move(action));
  const std::shared_ptr<AppHandle> hook = state().hook();
  if (!hook) return;
  // Queued first, so the drain that the event triggers finds the action. This runs on the
  // bridge's delivering thread, below C frames: nothing may escape, and a window that cannot be
  // shown must not keep the page from hearing of the action.
  if (open) {
    try {
      hook->show_main(token);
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
  std::vector<Json> taken = state().take();
  Json out = Json::array();
  for (auto& a : taken) out.push_back(std::move(a));
  return out;
}

Json status(BridgeNoArg bridge) {
  Json parsed = parse_answer(ffi::take(bridge()));
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

Json request(BridgeNoArg bridge) { return status(bridge); }

std::vector<std::string> schedule(const Json& list, BridgeTextIn bridge) {
  const auto argument = ffi::cstring(list.dump(-1, ' ', false, Json::error_handler_t::replace));
  const std::string answer = ffi::take(bridge(argument.get()));
  Json parsed = parse_answer(answer);
  if (parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array()) {
    std::vector<std::string> warnings;
    for (const auto& e : parsed["errors"]) {
      if (e.is_string()) warnings.push_back(e.get<std::string>());
    }
    return warnings;
  }
  return {lang::tr("原生返回无法解析：", "Unreadable native response: ") + answer};
}

Answer cancel(const std::vector<std::string>& ids, BridgeTextIn bridge) { return removal(ids, bridge); }

Answer cancel_occ(const std::vector<std::string>& occ_ids, BridgeTextIn bridge) {
  return removal(occ_ids, bridge);
}

Answer pending(BridgeNoArg bridge) {
  const Json parsed = parse_answer(ffi::take(bridge()));
  if (auto error = holder_error(parsed)) return Answer::error(*error);
  std::vector<std::string> ids;
  if (!read_texts(parsed, ids)) ids.clear();
  return Answer::value(Json(ids));
}

bool read_requests(const Json& list, Json& requests, std::string& error) {
  if (!list.is_array()) {
    error = "expected a list of notification requests";
    return false;
  }
  requests = Json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto reading = bridge::read_notif_request(list[i]);
    if (!reading.problem.empty()) {
      error = "request " + std::to_string(i) + ": " + reading.problem;
      return false;
    }
    requests.push_back(bridge::notif_request_json(reading.request));
  }
  return true;
}

Answer cmd_notif_status(BridgeNoArg bridge) {
  Json answer = status(bridge);
  if (auto error = holder_error(answer)) return Answer::error(*error);
  return Answer::value(std::move(answer));
}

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
  return cancel(texts);
}

Answer cmd_notif_cancel_occ(const Json& occ_ids) {
  std::vector<std::string> texts;
  if (!read_texts(occ_ids, texts)) {
    return argument_error("notif_cancel_occ", "occIds", "expected a list of texts");
  }
  return cancel_occ(texts);
}

Answer cmd_notif_pending() { return pending(); }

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
