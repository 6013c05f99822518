#pragma once
// How a response to a shown notification becomes an action for the application: which
// occurrence it belongs to, what the application is told, and what leaves the screen first.

#include <optional>
#include <string>

#include "notifications.h"
#include "request.h"

namespace mirelo::notify {

// The buttons of a reminder in the UI language: "complete" and "snooze15".
Category reminder_category(bool english);

// One action as the application takes it: "complete", "snooze15", "dismiss" or "open".
struct HostAction {
  std::string action;
  std::string occ_id;  // empty when the notification names no occurrence
  std::string notif_id;
  std::string activation_token;  // the server's token for this answer; empty when it sent none

  bool operator==(const HostAction&) const = default;
};

// The occurrence a notification belongs to: the occurrence it was scheduled with, else the
// second piece of an "mrl.{occId}.{fireAt}.0" id, else nothing.
std::optional<std::string> occurrence_of(const Request& request);

// The application's action for a server's action key.
std::string host_action_of(const std::string& key);

// "complete" and "snooze15" first remove what is left of the occurrence's notifications (the
// reminder is dealt with), then the action is answered for the application.
HostAction route_response(Notifications& notifications, const Response& response);

}  // namespace mirelo::notify
