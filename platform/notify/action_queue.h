#pragma once
// Actions taken on notifications that the application has not taken in yet, kept in
// notif-actions.json in the data folder (private, replaced atomically): a Done pressed while the
// application is closed survives until the application starts and takes it, in order.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "routing.h"
#include "schedule.h"

namespace mirelo::notify {

// The actions as the queue file and the agent's interface carry them:
// [{"action", "occId", "notifId", "activationToken"?}, ...], the token only when there is one.
std::string actions_to_json(const std::vector<HostAction>& actions);
// Nothing when the text is not such a list (every member with its three texts).
std::optional<std::vector<HostAction>> actions_from_json(const std::string& text);

class ActionQueue {
 public:
  // Reads what an earlier run left; an unreadable file is set aside and logged.
  explicit ActionQueue(std::filesystem::path dir);

  // Appends with one durable write; answers why when it could not be saved (the action is then
  // kept in memory only).
  std::optional<std::string> push(HostAction action);
  // Everything queued, oldest first; the queue is empty afterwards.
  std::vector<HostAction> take();
  bool empty();

 private:
  std::optional<std::string> save_locked();

  std::filesystem::path dir_;
  std::mutex m_;
  std::vector<HostAction> queued_;
};

}  // namespace mirelo::notify
