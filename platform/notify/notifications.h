#pragma once
// What the notification layer offers its callers, whoever holds the schedule: the session agent
// (reached over the session bus) or, where no agent can run, a centre inside this process.

#include <optional>
#include <string>
#include <vector>

#include "request.h"

namespace mirelo::notify {

class Notifications {
 public:
  Notifications() = default;
  virtual ~Notifications() = default;
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;
  Notifications(Notifications&&) = delete;
  Notifications& operator=(Notifications&&) = delete;

  virtual Settings settings() = 0;
  virtual AuthorizationResult request_authorization() = 0;
  // Adds the requests (one whose id is pending replaces it) with one write of the schedule;
  // answers the reason when they could not be kept, and then none of them is added.
  virtual std::optional<std::string> add(std::vector<Request> requests) = 0;
  virtual std::vector<Request> pending() = 0;
  virtual std::vector<Request> delivered() = 0;
  // One write of the schedule, and none when nothing was pending under these ids.
  virtual void remove_pending(const std::vector<std::string>& ids) = 0;
  virtual void remove_delivered(const std::vector<std::string>& ids) = 0;
};

}  // namespace mirelo::notify
