#pragma once
// The notification centre: keeps the requests waiting for their second in the persistent
// schedule, wakes when the earliest one is due (or the clock or a resume says to look again),
// shows them through the desktop's notification server, and reports the user's answers.
//
// The centre runs its bus traffic and timers on a thread of its own, so no caller's main loop is
// needed and none is ever blocked by it. Every call that waits on the notification server gives
// up after the call time-out and answers as if no server were running. It needs GLib/GIO only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "request.h"

namespace mirelo::notify {

class Centre;
// Called on the centre's own thread, one response at a time, in the order the server sent them,
// with the centre that showed the notification.
using ResponseHandler = std::function<void(Centre&, const Response&)>;

struct CentreOptions {
  std::filesystem::path data_dir;   // where the schedule file lives
  std::filesystem::path resources;  // <prefix>/share/app.mirelo.desktop, for the sound files
  std::chrono::milliseconds call_timeout{3000};
  // In place before the centre's thread starts, so an overdue request shown at start-up already
  // carries its buttons and its responses reach the handler.
  Category category;
  ResponseHandler handler;
};

class Centre {
 public:
  explicit Centre(CentreOptions options);
  ~Centre();
  Centre(const Centre&) = delete;
  Centre& operator=(const Centre&) = delete;

  Settings settings();
  AuthorizationResult request_authorization();

  // Adds the requests (one whose id is pending replaces it) with one write of the schedule;
  // answers the reason when it could not be saved, and then none of them is added.
  std::optional<std::string> add(std::vector<Request> requests);
  std::vector<Request> pending();
  std::vector<Request> delivered();
  // One write of the schedule, and none when nothing was pending under these ids.
  void remove_pending(const std::vector<std::string>& ids);
  void remove_delivered(const std::vector<std::string>& ids);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirelo::notify
