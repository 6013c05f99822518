// The notification exports: scheduling, cancelling and listing through the notification centre,
// and the path of the user's responses back to the host.

#include "notif.h"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "mrl_notif.h"
#include "platform/notify/layout.h"
#include "platform/notify/schedule.h"
#include "util.h"

namespace mirelo::bridge {
namespace {

using Json = nlohmann::ordered_json;

std::atomic<mrl_notif_action_callback> action_callback{nullptr};

bool packaged() { return notify::current_layout().packaged; }

std::string unpackaged_text() {
  return loc("未打包成 .app，系统通知不可用", "Notifications need the packaged .app");
}

// Runs an export body so that nothing is thrown across the C boundary.
template <typename T, typename F>
T guarded(T fallback, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::abort();
  } catch (const std::exception&) {
    return fallback;
  }
}

// The texts of a JSON array of texts; nothing for anything else, an empty array included.
std::optional<std::vector<std::string>> text_list(const char* json) {
  Json parsed = Json::parse(read_text(json), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : parsed) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

void forward(const std::string& action, const std::string& occ_id, const std::string& notif_id) {
  auto callback = action_callback.load();
  if (callback == nullptr) return;
  const std::string text = jsonString(Json{{"action", action}, {"occId", occ_id}, {"notifId", notif_id}});
  callback(text.c_str());
}

std::string action_of(const std::string& key) {
  if (key == "complete" || key == "snooze15") return key;
  if (key == notify::kDismissAction) return "dismiss";
  return "open";
}

// One request of a schedule call; answers the warnings it gave, in order.
void schedule_one(notify::Centre& centre, const Json& object, std::vector<std::string>& errors) {
  auto text = [&](const char* key) -> const std::string* {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* id = text("id");
  const std::string* occ_id = text("occId");
  const std::string* title = text("title");
  const std::string* body = text("body");
  auto fire_at = object.find("fireAt");
  if (id == nullptr || occ_id == nullptr || title == nullptr || body == nullptr || fire_at == object.end() ||
      !fire_at->is_number()) {
    errors.push_back(loc("字段缺失：", "Missing fields: ") + jsonString(object));
    return;
  }
  notify::Request request;
  request.id = *id;
  request.title = *title;
  request.body = *body;
  request.occ_id = *occ_id;
  request.fire_second = notify::fire_second_of(fire_at->get<double>());
  if (const std::string* sound = text("sound"); sound != nullptr && !sound->empty()) {
    if (notify::sound_file(notify::current_layout().resources, *sound)) {
      request.sound = *sound;
    } else {
      errors.push_back(
          *id + ": " +
          loc("铃声文件 " + *sound + " 不在 App 包里，已改用系统默认声",
              "sound file " + *sound + " is missing from the app bundle; using the default sound"));
    }
  }
  auto actions = object.find("actions");
  request.actions = actions == object.end() || !actions->is_boolean() || actions->get<bool>();
  auto urgent = object.find("timeSensitive");
  request.time_sensitive = urgent != object.end() && urgent->is_boolean() && urgent->get<bool>();
  if (auto refused = centre.add(request)) errors.push_back(*id + ": " + *refused);
}

}  // namespace

std::optional<std::string> occIdOf(const notify::Request& request) {
  if (request.occ_id) return request.occ_id;
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : request.id + ".") {
    if (c != '.') {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (pieces.size() >= 2 && request.id.rfind("mrl.", 0) == 0) return pieces[1];
  return std::nullopt;
}

void removeAll(notify::Centre& centre, const std::set<std::string>& forOccIds) {
  auto matching = [&](const std::vector<notify::Request>& requests) {
    std::vector<std::string> ids;
    for (const auto& r : requests) {
      auto occ = occIdOf(r);
      if (occ && forOccIds.count(*occ) != 0) ids.push_back(r.id);
    }
    return ids;
  };
  const auto pending = matching(centre.pending());
  const auto delivered = matching(centre.delivered());
  if (!pending.empty()) centre.remove_pending(pending);
  if (!delivered.empty()) centre.remove_delivered(delivered);
}

void removeAll(const std::set<std::string>& forOccIds) {
  if (packaged()) removeAll(notify::shared_centre(), forOccIds);
}

void handle_response(notify::Centre& centre, const notify::Response& response) {
  const std::string occ_id = occIdOf(response.request).value_or("");
  const std::string action = action_of(response.action);
  if ((action == "complete" || action == "snooze15") && !occ_id.empty()) removeAll(centre, {occ_id});
  forward(action, occ_id, response.request.id);
}

}  // namespace mirelo::bridge

using mirelo::bridge::cString;
using mirelo::bridge::guarded;
using mirelo::bridge::Json;
using mirelo::bridge::jsonString;
using mirelo::bridge::loc;

extern "C" bool mrl_notif_init(mrl_notif_action_callback callback) noexcept {
  mirelo::bridge::action_callback.store(callback);
  return guarded(false, [] {
    if (!mirelo::bridge::packaged()) return false;
    const mirelo::notify::Category category{loc("完成", "Done"), loc("暂缓 15 分钟", "Snooze 15 min")};
    auto handler = [](mirelo::notify::Centre& centre, const mirelo::notify::Response& r) {
      mirelo::bridge::handle_response(centre, r);
    };
    mirelo::notify::prepare_shared_centre(category, handler);
    // A centre already started (a query came first) takes them now.
    auto& centre = mirelo::notify::shared_centre();
    centre.set_category(category);
    centre.set_response_handler(handler);
    return true;
  });
}

extern "C" char* mrl_notif_status(void) noexcept {
  return cString(guarded(std::string("null"), [] {
    if (!mirelo::bridge::packaged()) return jsonString(Json{{"bundled", false}, {"status", "unavailable"}});
    const auto s = mirelo::notify::shared_centre().settings();
    const char* status =
        s.authorization == mirelo::notify::Authorization::Authorized ? "authorized" : "notDetermined";
    return jsonString(Json{{"bundled", true},
                           {"status", status},
                           {"alert", s.alert},
                           {"sound", s.sound},
                           {"timeSensitive", s.time_sensitive}});
  }));
}

extern "C" char* mrl_notif_request(void) noexcept {
  return cString(guarded(std::string("null"), [] {
    if (!mirelo::bridge::packaged()) {
      return jsonString(Json{{"granted", false}, {"error", mirelo::bridge::unpackaged_text()}});
    }
    const auto r = mirelo::notify::shared_centre().request_authorization();
    std::string error;
    if (!r.granted) {
      error = loc("没有可用的系统通知服务（" + r.detail + "）",
                  "No desktop notification service is available (" + r.detail + ")");
    }
    return jsonString(Json{{"granted", r.granted}, {"error", error}});
  }));
}

extern "C" char* mrl_notif_schedule(const char* requests_json) noexcept {
  return cString(guarded(std::string("null"), [requests_json] {
    if (!mirelo::bridge::packaged()) return jsonString(Json{{"errors", {mirelo::bridge::unpackaged_text()}}});
    Json list = Json::parse(mirelo::bridge::read_text(requests_json), nullptr, false);
    bool objects = !list.is_discarded() && list.is_array();
    for (const auto& item : objects ? list : Json::array()) objects = objects && item.is_object();
    if (!objects) return jsonString(Json{{"errors", {loc("参数不是数组", "Argument is not an array")}}});
    auto& centre = mirelo::notify::shared_centre();
    std::vector<std::string> errors;
    for (const auto& item : list) mirelo::bridge::schedule_one(centre, item, errors);
    return jsonString(Json{{"errors", errors}});
  }));
}

extern "C" void mrl_notif_cancel(const char* ids_json) noexcept {
  guarded(0, [ids_json] {
    if (!mirelo::bridge::packaged()) return 0;
    if (auto ids = mirelo::bridge::text_list(ids_json)) {
      auto& centre = mirelo::notify::shared_centre();
      centre.remove_pending(*ids);
      centre.remove_delivered(*ids);
    }
    return 0;
  });
}

extern "C" void mrl_notif_cancel_occ(const char* occ_ids_json) noexcept {
  guarded(0, [occ_ids_json] {
    if (!mirelo::bridge::packaged()) return 0;
    if (auto ids = mirelo::bridge::text_list(occ_ids_json)) {
      mirelo::bridge::removeAll(mirelo::notify::shared_centre(),
                                std::set<std::string>(ids->begin(), ids->end()));
    }
    return 0;
  });
}

extern "C" char* mrl_notif_pending(void) noexcept {
  return cString(guarded(std::string("[]"), [] {
    if (!mirelo::bridge::packaged()) return std::string("[]");
    Json ids = Json::array();
    for (const auto& r : mirelo::notify::shared_centre().pending()) ids.push_back(r.id);
    return jsonString(ids);
  }));
}

extern "C" void mrl_open_notification_settings(void) noexcept {
  guarded(0, [] {
    // The notification pages of the common desktops' settings programs, tried in this order.
    // Fixed argument lists and no shell: nothing from outside shapes what runs.
    static const std::vector<std::vector<const char*>> kSettings = {
        {"gnome-control-center", "notifications"},
        {"systemsettings", "kcm_notifications"},
        {"xfce4-notifyd-config"},
        {"mate-notification-properties"},
    };
    for (const auto& command : kSettings) {
      g_autofree gchar* program = g_find_program_in_path(command.front());
      if (program == nullptr) continue;
      std::vector<gchar*> argv = {program};
      for (std::size_t i = 1; i < command.size(); ++i) argv.push_back(const_cast<gchar*>(command[i]));
      argv.push_back(nullptr);
      if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr)) {
        return 0;
      }
    }
    return 0;
  });
}
