#pragma once
// The application's side of the session agent: the notification operations as calls on the
// agent's private interface, and the actions the agent queued for the application, taken as soon
// as the agent says they wait (and once at start, for those taken while the application was
// closed).
//
// The client starts the agent when it is not running (D-Bus activation through the session
// service file, else the installed executable) and keeps the agent's autostart entry in place,
// so reminders ring after the application quits and after the next login. Its bus traffic runs
// on a thread of its own; each call waits at most the call time-out (a batch of requests a share
// more per request) and, when the agent does not answer, says so: nothing is guessed.
//
// The client is attached to the agent once the agent has answered Attach as ours. An attach the
// agent did not answer (it was stalled, and may still take it late) is tried again: after a
// growing wait, at the next call the agent answers, when the agent says actions wait, and
// whenever a process takes the agent's name.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "notifications.h"
#include "routing.h"

namespace mirelo::notify {

struct AgentClientOptions {
  std::filesystem::path data_dir;  // the agent must keep this data folder, or it is not ours
  // Started when the agent is not running and the bus cannot start it; also what the autostart
  // entry runs. Empty: neither.
  std::filesystem::path agent_executable;
  bool english = false;  // the language of the buttons on the reminders the agent shows
  std::chrono::milliseconds call_timeout{3000};
  // A list is handed over in batches of at most this many requests, each call waiting the call
  // time-out and a share per request: a frozen agent is known within one batch's wait, and no
  // list is ever too long for its wait.
  std::size_t schedule_batch = 2000;
  // The first wait before an unanswered attach is tried again (doubling, up to thirty times it).
  std::chrono::milliseconds reattach_delay{1000};
  // Called on the client's thread with each action the agent hands over, oldest first.
  std::function<void(const HostAction&)> on_action;
};

class AgentClient final : public Notifications {
 public:
  explicit AgentClient(AgentClientOptions options);
  ~AgentClient() override;
  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;
  AgentClient(AgentClient&&) = delete;
  AgentClient& operator=(AgentClient&&) = delete;

  std::optional<Settings> settings() override;
  AuthorizationResult request_authorization() override;
  // Stops at the first batch the agent does not answer: that one and the rest are unanswered.
  AddReport add(std::vector<Request> requests) override;
  std::optional<std::vector<Request>> pending() override;
  std::vector<Request> delivered() override;
  std::optional<std::string> remove_pending(const std::vector<std::string>& ids) override;
  std::optional<std::string> remove_delivered(const std::vector<std::string>& ids) override;
  std::optional<std::string> remove_occurrences(const std::set<std::string>& occ_ids) override;

  // Whether the agent answered as ours (same user, same data folder) since it last appeared.
  bool attached();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether this process can reach a session bus at all (its address is known); without one the
// agent cannot run, and the application keeps the schedule itself.
bool session_bus_known();

// Writes the agent's entry into the user's autostart folder when it is missing or runs another
// executable; an entry the user turned off stays off.
void keep_autostart_entry(const std::filesystem::path& agent_executable);

}  // namespace mirelo::notify
