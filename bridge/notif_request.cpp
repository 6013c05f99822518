/*
 * Reads a reminder request out of JSON and writes one back. Reading an object does not stop at the
 * first fault: the remaining fields are still tried, defaults stand in for what cannot be used,
 * and the result says both whether the required fields were there and what was wrong first.
 */
#include "notif_request.h"

namespace mirelo::bridge {

using Json = nlohmann::ordered_json;

NotifRequestReading read_notif_request(const Json& value) {
  NotifRequestReading reading;
  if (!value.is_object()) {
    reading.problem = "expected an object";
    return reading;
  }
  // Keeps the first fault only, so with a missing title and a text in fireAt the problem names
  // title.
  auto note = [&](std::string problem) {
    if (reading.problem.empty()) reading.problem = std::move(problem);
  };
  auto missing = [](const char* key) { return std::string("missing or ill-typed field `") + key + "`"; };
  auto text = [&](const char* key, std::string& out) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) {
      note(missing(key));
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  NotifRequest& r = reading.request;
  bool complete = text("id", r.id);
  // The call stands left of && so that it runs, and fills its field, even after an earlier one has
  // failed.
  complete = text("occId", r.occ_id) && complete;
  complete = text("title", r.title) && complete;
  complete = text("body", r.body) && complete;
  auto fire_at = value.find("fireAt");
  if (fire_at != value.end() && fire_at->is_number()) {
    r.fire_at = fire_at->get<double>();
  } else {
    note(missing("fireAt"));
    complete = false;
  }
  // Settled before the fields below, whose faults set `problem` but leave the request complete.
  reading.complete = complete;

  auto urgent = value.find("timeSensitive");
  if (urgent != value.end() && urgent->is_boolean()) {
    r.time_sensitive = urgent->get<bool>();
  } else {
    note(missing("timeSensitive"));
  }
  auto sound = value.find("sound");
  if (sound != value.end() && sound->is_string()) {
    r.sound = sound->get<std::string>();
  } else if (sound != value.end() && !sound->is_null()) {
    note("field `sound` must be a text or null");
  }
  auto buttons = value.find("actions");
  if (buttons != value.end() && buttons->is_boolean()) {
    r.actions = buttons->get<bool>();
  } else if (buttons != value.end() && !buttons->is_null()) {
    note("field `actions` must be a boolean");
  }
  return reading;
}

Json notif_request_json(const NotifRequest& r) {
  return Json{{"id", r.id},
              {"occId", r.occ_id},
              {"title", r.title},
              {"body", r.body},
              {"fireAt", r.fire_at},
              {"timeSensitive", r.time_sensitive},
              {"sound", r.sound ? Json(*r.sound) : Json(nullptr)},
              {"actions", r.actions}};
}

}  // namespace mirelo::bridge
