/*
 * Turns a user's answer to a notification into the action handed to the application. The server's
 * key is mapped and the occurrence worked out first, because the removal that follows depends on
 * both.
 */
#include "routing.h"

#include <vector>

#include "platform/common/log.h"

namespace mirelo::notify {

Category reminder_category(bool english) {
  return english ? Category{"Done", "Snooze 15 min"} : Category{"完成", "暂缓 15 分钟"};
}

std::optional<std::string> occurrence_of(const Request& request) {
  if (request.occ_id) return request.occ_id;
  std::vector<std::string> pieces;
  std::string piece;
  // The added dot closes the last piece: "mrl.a1.1700.0" splits into mrl, a1, 1700 and 0, giving
  // a1.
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

std::string host_action_of(const std::string& key) {
  if (key == "complete" || key == "snooze15") return key;
  if (key == kDismissAction) return "dismiss";
  // Unrecognised keys land here along with "default".
  return "open";
}

HostAction route_response(Notifications& notifications, const Response& response) {
  HostAction routed{host_action_of(response.action), occurrence_of(response.request).value_or(""),
                    response.request.id, response.activation_token};
  if ((routed.action == "complete" || routed.action == "snooze15") && !routed.occ_id.empty()) {
    // A failed removal is only logged; the user's action is still returned.
    if (auto failure = notifications.remove_occurrences({routed.occ_id})) {
      platform::log_line("notif", "cannot remove the notifications of " + routed.occ_id + ": " + *failure);
    }
  }
  return routed;
}

}  // namespace mirelo::notify
