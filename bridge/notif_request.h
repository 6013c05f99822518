#pragma once
// The NotifRequest record as it travels from the page through the host to the bridge: one reader
// of its shape, used by the host's command (which refuses a list with any faulty request) and by
// the bridge's schedule export (which reports a request without its required fields and applies
// the defaults to the rest).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mirelo::bridge {

struct NotifRequest {
  std::string id;
  std::string occ_id;
  std::string title;
  std::string body;
  double fire_at = 0;  // milliseconds since the Unix epoch
  bool time_sensitive = false;
  std::optional<std::string> sound;  // nothing: the desktop's own sound
  bool actions = true;               // carries the complete and snooze buttons

  bool operator==(const NotifRequest&) const = default;
};

struct NotifRequestReading {
  // Whatever could be read, with the defaults in place of what is absent or ill-typed.
  NotifRequest request;
  // id, occId, title and body are texts and fireAt is a number.
  bool complete = false;
  // What is wrong with the first faulty field, when any is: besides the five above, a
  // timeSensitive that is not a boolean, a sound that is neither text nor null, or actions
  // neither boolean nor null.
  std::string problem;
};

NotifRequestReading read_notif_request(const nlohmann::ordered_json& value);

// The request with every key, in the order the bridge reads them.
nlohmann::ordered_json notif_request_json(const NotifRequest& request);

}  // namespace mirelo::bridge
