#pragma once
// The notification centre: keeps the requests waiting for their second, shows them through the
// desktop's notification server (org.freedesktop.Notifications) when the second comes, remembers
// which shown notifications are ours, and reports the user's answers to them.
//
// The centre runs its bus traffic and timers on a thread of its own, so no caller's main loop is
// needed and none is ever blocked by it. Every call that waits on the notification server gives
// up after the call time-out and answers as if no server were running.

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
// Called with the centre that showed the notification.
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

  // Adds or replaces a pending request; answers the reason when it could not be kept.
  std::optional<std::string> add(const Request& request);
  std::vector<Request> pending();
  std::vector<Request> delivered();
  void remove_pending(const std::vector<std::string>& ids);
  void remove_delivered(const std::vector<std::string>& ids);

  void set_category(Category category);
  // Called on the centre's own thread, one response at a time, in the order the server sent them.
  void set_response_handler(ResponseHandler handler);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// What the process's centre starts with; takes effect when it is next created.
void prepare_shared_centre(Category category, ResponseHandler handler);
// The process's centre, created on first use in the data folder with the current layout.
Centre& shared_centre();
// Ends the process's centre; the next shared_centre() starts a new one from the saved schedule.
void reset_shared_centre();

}  // namespace mirelo::notify
