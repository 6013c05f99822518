// The notification exports: scheduling, cancelling and listing through the notification centre,
// and the path of the user's responses back to the host.

#include "notif.h"

#include <glib.h>

#include <map>
#include <vector>

#include "mrl_notif.h"
#include "notif_request.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/json_text.h"
#include "platform/notify/routing.h"
#include "platform/notify/schedule.h"
#include "util.h"

namespace mirelo::bridge {
namespace {

using Json = nlohmann::ordered_json;

std::string unpackaged_text(const NotifRuntime& runtime) {
  return runtime.loc("不是安装好的版本，系统通知不可用", "Notifications need the installed build");
}

// The texts of a JSON array of texts; nothing for anything else, an empty array included.
std::optional<std::vector<std::string>> text_list(const char* json) {
  const Json parsed = platform::parse_outside_json<Json>(read_text(json));
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : parsed) {
    // One entry that is not a text voids the whole list: ["a", 1] gives nothing, so the cancel
    // exports then remove nothing, not even "a".
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

// The centre's request for one NotifRequest of a schedule call, with its warnings added to
// `errors`; nothing when the request lacks what it needs.
// Whether each sound name of a schedule call is one of our installed sounds, looked up once per
// name: a reconcile names the same few sounds thousands of times.
using SoundsFound = std::map<std::string, bool, std::less<>>;

// Both kinds of trouble add a text to `errors`, but only missing fields drop the request; an
// unknown sound keeps it, with the sound left unset.
std::optional<notify::Request> request_of(const NotifRuntime& runtime, const Json& object,
                                          SoundsFound& sounds, std::vector<std::string>& errors) {
  // Only `complete` is looked at here. A request whose timeSensitive is ill-typed still passes,
  // with the default false.
  const NotifRequestReading reading = read_notif_request(object);
  if (!reading.complete) {
    // The whole object is quoted because the missing field may be the id itself.
    errors.push_back(runtime.loc("字段缺失：", "Missing fields: ") + jsonString(object));
    return std::nullopt;
  }
  const NotifRequest& r = reading.request;
  notify::Request request;
  request.id = r.id;
  request.title = r.title;
  request.body = r.body;
  request.occ_id = r.occ_id;
  request.fire_second = notify::fire_second_of(r.fire_at);
  request.actions = r.actions;
  request.time_sensitive = r.time_sensitive;
  // An absent and an empty sound name both leave request.sound unset, without a lookup or a
  // warning.
  if (r.sound && !r.sound->empty()) {
    auto known = sounds.find(*r.sound);
    if (known == sounds.end()) {
      // Misses are remembered too. Three requests naming the same missing sound cost one lookup
      // but give three warnings, one under each id.
      known = sounds.emplace(*r.sound, notify::sound_file(runtime.resources(), *r.sound).has_value()).first;
    }
    if (known->second) {
      request.sound = *r.sound;
    } else {
      errors.push_back(
          r.id + ": " +
          runtime.loc("铃声文件 " + *r.sound + " 不在 App 包里，已改用系统默认声",
                      "sound file " + *r.sound + " is missing from the app bundle; using the default sound"));
    }
  }
  return request;
}

// Runs in three stages: the argument is checked as a whole, each object is turned into a request
// or a warning, and the surviving requests go to the centre in one call. The answer is the
// collected texts, so an empty list means nothing was reported.
std::string schedule(NotifRuntime& runtime, const char* requests_json) {
  if (!runtime.packaged()) return jsonString(Json{{"errors", {unpackaged_text(runtime)}}});
  const Json list = platform::parse_outside_json<Json>(read_text(requests_json));
  bool objects = !list.is_discarded() && list.is_array();
  // One entry that is not an object refuses the whole call: [{}, 3] stops here, while [] passes
  // and [{}] passes to be reported later for its missing fields. A value that is no array is
  // swapped for an empty one, so the loop does not run over it.
  for (const auto& item : objects ? list : Json::array()) objects = objects && item.is_object();
  if (!objects) {
    return jsonString(Json{{"errors", {runtime.loc("参数不是数组", "Argument is not an array")}}});
  }
  std::vector<std::string> errors;
  std::vector<notify::Request> requests;
  requests.reserve(list.size());
  SoundsFound sounds;
  for (const auto& item : list) {
    if (auto request = request_of(runtime, item, sounds, errors)) requests.push_back(std::move(*request));
  }
  // One change of the saved schedule for the whole call; when it cannot be saved, each request
  // reports why.
  std::vector<std::string> ids;
  // The ids are copied out first because add() below takes the requests by move.
  ids.reserve(requests.size());
  for (const auto& r : requests) ids.push_back(r.id);
  if (auto refused = runtime.centre()->add(std::move(requests))) {
    // Requests dropped earlier are not in `ids`, so they keep their one text; a request with a
    // missing sound can end up with two.
    for (const auto& id : ids) errors.push_back(id + ": " + *refused);
  }
  return jsonString(Json{{"errors", errors}});
}

}  // namespace

std::optional<std::string> occIdOf(const notify::Request& request) { return notify::occurrence_of(request); }

void removeAll(notify::Notifications& centre, const std::set<std::string>& forOccIds) {
  notify::remove_occurrences(centre, forOccIds);
}

void removeAll(const std::set<std::string>& forOccIds) {
  // The shared pointer keeps this runtime alive until the call ends, even if another thread
  // replaces or ends the process's one meanwhile.
  auto runtime = notif_runtime();
  if (notify::Notifications* centre = runtime->centre()) removeAll(*centre, forOccIds);
}

void handle_response(const NotifRuntime& runtime, notify::Notifications& centre,
                     const notify::Response& response) {
  // The routing is an argument of the call, so it has finished before the host's callback runs.
  runtime.forward(notify::route_response(centre, response));
}

}  // namespace mirelo::bridge

using mirelo::bridge::cString;
using mirelo::bridge::guarded;
using mirelo::bridge::Json;
using mirelo::bridge::jsonString;
using mirelo::bridge::notif_runtime;

// Replaces a runtime that an earlier export may have made on first use without a callback, so
// responses reach the host from here on.
extern "C" bool mrl_notif_init(mrl_notif_action_callback callback) noexcept {
  return guarded(false, [callback] {
    // The callback is kept also when notifications are unavailable.
    auto runtime = mirelo::bridge::start_notif_runtime(mirelo::bridge::process_notif_options(callback));
    return runtime->packaged();
  });
}

namespace {

// The notification pages of the common desktops' settings programs, tried in this order. Fixed
// argument lists and no shell: nothing from outside shapes what runs.
const std::vector<std::vector<const char*>>& notification_settings_commands() {
  static const std::vector<std::vector<const char*>> kSettings = {
      {"gnome-control-center", "notifications"},
      {"systemsettings", "kcm_notifications"},
      {"xfce4-notifyd-config"},
      {"mate-notification-properties"},
  };
  return kSettings;
}

// Whether the settings button has anything to open.
bool notification_settings_installed() {
  for (const auto& command : notification_settings_commands()) {
    const mirelo::platform::GCharPtr program(g_find_program_in_path(command.front()));
    if (program) return true;
  }
  return false;
}

}  // namespace

extern "C" char* mrl_notif_status(void) noexcept {
  return cString(guarded(std::string("null"), [] {
    auto runtime = notif_runtime();
    const bool settings_app = notification_settings_installed();
    if (!runtime->packaged()) {
      // This answer has no alert, sound or timeSensitive key; there is no centre to ask on this
      // path.
      return jsonString(Json{{"bundled", false}, {"status", "unavailable"}, {"settingsApp", settings_app}});
    }
    const auto s = runtime->centre()->settings();
    // Anything other than Authorized is reported as notDetermined; a refusal has no text of its
    // own.
    const char* status =
        s.authorization == mirelo::notify::Authorization::Authorized ? "authorized" : "notDetermined";
    return jsonString(Json{{"bundled", true},
                           {"status", status},
                           {"alert", s.alert},
                           {"sound", s.sound},
                           {"timeSensitive", s.time_sensitive},
                           {"settingsApp", settings_app}});
  }));
}

extern "C" char* mrl_notif_request(void) noexcept {
  return cString(guarded(std::string("null"), [] {
    auto runtime = notif_runtime();
    if (!runtime->packaged()) {
      return jsonString(Json{{"granted", false}, {"error", mirelo::bridge::unpackaged_text(*runtime)}});
    }
    const auto r = runtime->centre()->request_authorization();
    std::string error;
    if (!r.granted) {
      error = runtime->loc("没有可用的系统通知服务（" + r.detail + "）",
                           "No desktop notification service is available (" + r.detail + ")");
    }
    return jsonString(Json{{"granted", r.granted}, {"error", error}});
  }));
}

extern "C" char* mrl_notif_schedule(const char* requests_json) noexcept {
  return cString(guarded(std::string("null"), [requests_json] {
    return mirelo::bridge::schedule(*notif_runtime(), requests_json);
  }));
}

extern "C" void mrl_notif_cancel(const char* ids_json) noexcept {
  guarded([ids_json] {
    auto runtime = notif_runtime();
    if (!runtime->packaged()) return;
    if (auto ids = mirelo::bridge::text_list(ids_json)) {
      // Pending first: in the other order, a reminder that rings between the two calls would stay
      // on the screen.
      runtime->centre()->remove_pending(*ids);
      runtime->centre()->remove_delivered(*ids);
    }
  });
}

extern "C" void mrl_notif_cancel_occ(const char* occ_ids_json) noexcept {
  guarded([occ_ids_json] {
    auto runtime = notif_runtime();
    if (!runtime->packaged()) return;
    if (auto ids = mirelo::bridge::text_list(occ_ids_json)) {
      mirelo::bridge::removeAll(*runtime->centre(), std::set<std::string>(ids->begin(), ids->end()));
    }
  });
}

extern "C" char* mrl_notif_pending(void) noexcept {
  return cString(guarded(std::string("[]"), [] {
    auto runtime = notif_runtime();
    if (!runtime->packaged()) return std::string("[]");
    Json ids = Json::array();
    for (const auto& r : runtime->centre()->pending()) ids.push_back(r.id);
    return jsonString(ids);
  }));
}

extern "C" void mrl_open_notification_settings(void) noexcept {
  guarded([] {
    for (const auto& command : notification_settings_commands()) {
      mirelo::platform::GCharPtr program(g_find_program_in_path(command.front()));
      if (!program) continue;
      // argv borrows the path from `program`, which lives until the end of this pass. The resolved
      // path takes the place of the bare name, so the loop below starts at 1: the second entry
      // becomes the found path of systemsettings, then kcm_notifications, then the closing null.
      std::vector<gchar*> argv = {program.get()};
      for (std::size_t i = 1; i < command.size(); ++i) argv.push_back(const_cast<gchar*>(command[i]));
      argv.push_back(nullptr);
      // A program that cannot be started leads to the next one; one that starts and then fails on
      // its own is not noticed.
      if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr)) {
        return;
      }
    }
  });
}
