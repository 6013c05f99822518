#pragma once
// What the notification layer offers its callers, whoever holds the schedule: the session agent
// (reached over the session bus) or, where no agent can run, a centre inside this process.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "request.h"

namespace mirelo::notify {

// What became of a list handed to add().
struct AddReport {
  // Not kept, because the holder could not save them; `refusal` says why.
  std::vector<std::string> refused;
  std::string refusal;
  // The holder did not answer for the last `unanswered` requests of the list (`detail` says why,
  // for the log): they may have been kept or not.
  std::size_t unanswered = 0;
  std::string detail;

  bool operator==(const AddReport&) const = default;
};

class Notifications {
 public:
  Notifications() = default;
  virtual ~Notifications() = default;
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;
  Notifications(Notifications&&) = delete;
  Notifications& operator=(Notifications&&) = delete;

  // Nothing when the holder of the schedule did not answer.
  virtual std::optional<Settings> settings() = 0;
  virtual AuthorizationResult request_authorization() = 0;
  // Adds the requests (one whose id is pending replaces it), each batch with one durable write.
  virtual AddReport add(std::vector<Request> requests) = 0;
  // The requests waiting for their second; nothing when the holder did not answer. One that is
  // due and being shown is no longer among them.
  virtual std::optional<std::vector<Request>> pending() = 0;
  virtual std::vector<Request> delivered() = 0;
  // Each answers nothing once the holder has done it, else why it may not have been done. A
  // removal is one durable write, and none when nothing was pending under these ids.
  virtual std::optional<std::string> remove_pending(const std::vector<std::string>& ids) = 0;
  virtual std::optional<std::string> remove_delivered(const std::vector<std::string>& ids) = 0;
  // Removes every notification of these occurrences: pending, being shown, or shown.
  virtual std::optional<std::string> remove_occurrences(const std::set<std::string>& occ_ids) = 0;
};

}  // namespace mirelo::notify
