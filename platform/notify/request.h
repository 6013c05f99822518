#pragma once
// The records the notification centre works with.

#include <cstdint>
#include <optional>
#include <string>

namespace mirelo::notify {

// One notification to show at a wall-clock second. Adding a request whose id is already pending
// replaces it.
struct Request {
  std::string id;
  std::string title;
  std::string body;
  std::string sound;    // logical sound name ("mirelo_<id>.caf"); empty for the desktop's own sound
  bool actions = true;  // carries the "complete" and "snooze15" buttons
  std::optional<std::string> occ_id;  // the occurrence it reminds of, when the sender named one
  bool time_sensitive = false;
  std::int64_t fire_second = 0;  // seconds since the Unix epoch

  bool operator==(const Request&) const = default;
};

enum class Authorization { NotDetermined, Authorized };

struct Settings {
  Authorization authorization = Authorization::NotDetermined;
  bool alert = false;
  bool sound = false;
  bool time_sensitive = false;
};

struct AuthorizationResult {
  bool granted = false;
  bool no_server = false;   // no notification server answered
  std::string detail;       // the bus's own description of the failure
  bool unanswered = false;  // the holder of the schedule (the session agent) did not answer
};

// Button titles of the reminder category, in the UI language.
struct Category {
  std::string complete_title;
  std::string snooze_title;
};

// The user's answer to a shown notification: "complete", "snooze15", "default" (a click on the
// body) or whatever other action key the server reported.
//
// kDismissAction names a dismissal. Reminders are registered without asking to hear about
// dismissals, so the centre does not report them; whoever maps responses still knows the key.
inline constexpr const char* kDismissAction = "dismiss";
struct Response {
  std::string action;
  Request request;
  // The server's activation token for this answer (Wayland's xdg-activation, or an X11 startup
  // id); empty when the server sent none. The window brought forward for it passes it on, so the
  // compositor raises the window instead of only flagging it.
  std::string activation_token;
};

}  // namespace mirelo::notify
