#include "routing.h"

#include <vector>

namespace mirelo::notify {

Category reminder_category(bool english) {
  return english ? Category{"Done", "Snooze 15 min"} : Category{"完成", "暂缓 15 分钟"};
}

std::optional<std::string> occurrence_of(const Request& request) {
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

void remove_occurrences(Notifications& notifications, const std::set<std::string>& occ_ids) {
  auto matching = [&](const std::vector<Request>& requests) {
    std::vector<std::string> ids;
    for (const auto& r : requests) {
      auto occ = occurrence_of(r);
      if (occ && occ_ids.count(*occ) != 0) ids.push_back(r.id);
    }
    return ids;
  };
  const auto pending = matching(notifications.pending());
  const auto delivered = matching(notifications.delivered());
  if (!pending.empty()) notifications.remove_pending(pending);
  if (!delivered.empty()) notifications.remove_delivered(delivered);
}

std::string host_action_of(const std::string& key) {
  if (key == "complete" || key == "snooze15") return key;
  if (key == kDismissAction) return "dismiss";
  return "open";
}

HostAction route_response(Notifications& notifications, const Response& response) {
  HostAction routed{host_action_of(response.action), occurrence_of(response.request).value_or(""),
                    response.request.id, response.activation_token};
  if ((routed.action == "complete" || routed.action == "snooze15") && !routed.occ_id.empty()) {
    remove_occurrences(notifications, {routed.occ_id});
  }
  return routed;
}

}  // namespace mirelo::notify
