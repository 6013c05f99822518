#pragma once
// The notification centre: keeps the requests waiting for their second in the persistent
// schedule, wakes when the earliest one is due (or the clock or a resume says to look again),
// shows them through the desktop's notification server, and reports the user's answers.
//
// A due request stays in the saved schedule until the server has taken it. While the server does
// not answer (frozen, restarting, not yet started at login) the centre asks again, waiting longer
// each time and at once when a server takes the name again; it gives up on a request with a log
// line only once the request is later than the overdue rule allows.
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

#include "notifications.h"
#include "request.h"
#include "schedule.h"

namespace mirelo::notify {

class Centre;
// Called on the centre's own thread, one response at a time, in the order the server sent them,
// with the centre that showed the notification.
using ResponseHandler = std::function<void(Centre&, const Response&)>;

struct CentreOptions {
  std::filesystem::path data_dir;   // where the schedule file lives
  std::filesystem::path resources;  // <prefix>/share/app.mirelo.desktop, for the sound files
  std::chrono::milliseconds call_timeout{3000};
  // How late a request may still be shown (the overdue rule below), and the first wait before a
  // request the server did not take is offered again (doubling each time, up to thirty times it).
  std::chrono::milliseconds lateness_limit{kOverdueLimitMs};
  std::chrono::milliseconds retry_delay{2000};
  // In place before the centre's thread starts, so an overdue request shown at start-up already
  // carries its buttons and its responses reach the handler.
  Category category;
  ResponseHandler handler;
};

// The overdue rule: a request whose second passed more than ten minutes before the centre
// started (the machine was off, or nothing held the schedule) is dropped with a log line; one
// that comes due while the centre runs is shown however late the wake that finds it (a long
// suspend) comes, and offered to the server for ten minutes from then.
class Centre final : public Notifications {
 public:
  explicit Centre(CentreOptions options);
  ~Centre() override;
  Centre(const Centre&) = delete;
  Centre& operator=(const Centre&) = delete;
  Centre(Centre&&) = delete;
  Centre& operator=(Centre&&) = delete;

  std::optional<Settings> settings() override;
  AuthorizationResult request_authorization() override;

  // When the schedule could not be saved, none of them is added and all are refused.
  AddReport add(std::vector<Request> requests) override;
  std::optional<std::vector<Request>> pending() override;
  std::vector<Request> delivered() override;
  std::optional<std::string> remove_pending(const std::vector<std::string>& ids) override;
  std::optional<std::string> remove_delivered(const std::vector<std::string>& ids) override;
  std::optional<std::string> remove_occurrences(const std::set<std::string>& occ_ids) override;

  // The button titles of the reminders shown from now on.
  void set_category(Category category);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirelo::notify
