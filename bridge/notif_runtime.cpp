/*
 * Decides at construction who keeps the reminder schedule, a centre inside this process or the
 * separate reminder agent, and holds the process's current runtime. The options pick the agent
 * when a session bus is known, and an in-process choice switches to it when the folder lock is
 * busy. User responses come back through forward, which turns them into JSON for the host's
 * callback. A mutex guards the shared slot: starting replaces its runtime, asking for it creates
 * one on first use, and ending empties it.
 */
#include "notif_runtime.h"

#include <mutex>
#include <utility>

#include "notif.h"
#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "platform/notify/agent_client.h"
#include "platform/notify/agent_protocol.h"
#include "platform/notify/centre.h"
#include "platform/notify/holder_lock.h"
#include "platform/notify/routing.h"
#include "util.h"

namespace mirelo::bridge {

NotifRuntime::NotifRuntime(NotifRuntimeOptions options) : options_(std::move(options)) {
  if (!packaged()) return;
  if (options_.backing == NotifRuntimeOptions::Backing::InProcess && !options_.data_dir.empty()) {
    // Kept as a member, so the folder stays claimed for as long as this runtime lives.
    agent_lock_ = notify::take_holder_lock(options_.data_dir);
    if (agent_lock_.state() == platform::FolderLock::State::Busy) {
      // A reminder agent of another session keeps this folder's schedule; two holders would
      // overwrite each other's changes, so this process reaches for the agent instead.
      platform::log_line("notif", "a reminder agent of another session keeps this data folder's schedule");
      options_.backing = NotifRuntimeOptions::Backing::Agent;
    }
  }
  if (options_.backing == NotifRuntimeOptions::Backing::Agent) {
    notify::AgentClientOptions agent;
    agent.data_dir = options_.data_dir;
    agent.agent_executable = options_.agent_executable;
    agent.english = options_.english;
    agent.call_timeout = options_.call_timeout;
    // The callback holds `this`, so the runtime must stay at one address; the slot below keeps it
    // behind a shared pointer.
    agent.on_action = [this](const notify::HostAction& a) { forward(a); };
    centre_ = std::make_unique<notify::AgentClient>(std::move(agent));
    return;
  }
  notify::CentreOptions centre;
  centre.data_dir = options_.data_dir;
  centre.resources = options_.layout.resources;
  centre.call_timeout = options_.call_timeout;
  centre.category = notify::reminder_category(options_.english);
  // centre_ is not yet set while the centre is being built, so the handler works on the one passed
  // in.
  centre.handler = [this](notify::Centre& shown_by, const notify::Response& response) {
    handle_response(*this, shown_by, response);
  };
  centre_ = std::make_unique<notify::Centre>(std::move(centre));
}

std::string NotifRuntime::loc(std::string_view zh, std::string_view en) const {
  return std::string(options_.english ? en : zh);
}

void NotifRuntime::forward(const notify::HostAction& action) const {
  if (options_.action_callback == nullptr) return;
  nlohmann::ordered_json item{
      {"action", action.action}, {"occId", action.occ_id}, {"notifId", action.notif_id}};
  if (!action.activation_token.empty()) item["activationToken"] = action.activation_token;
  options_.action_callback(jsonString(item).c_str());
}

NotifRuntimeOptions process_notif_options(mrl_notif_action_callback callback) {
  NotifRuntimeOptions options;
  options.english = mrlUiIsEn();
  options.layout = notify::current_layout();
  options.action_callback = callback;
  if (options.layout.packaged) {
    auto folder = platform::ensure_data_dir();
    if (!folder.ok()) platform::log_line("notif", "no data folder; scheduled notifications cannot be kept");
    options.data_dir = folder.path;
    if (notify::session_bus_known()) {
      options.backing = NotifRuntimeOptions::Backing::Agent;
      // Two levels up from the resources and into bin: resources in /a/share/b give /a/bin.
      options.agent_executable =
          options.layout.resources.parent_path().parent_path() / "bin" / notify::agent::kExecutable;
    } else {
      platform::log_line(
          "notif", "no session bus: the reminder agent cannot run, so reminders ring only while Mirelo runs");
    }
  }
  return options;
}

namespace {
std::mutex runtime_mutex;
std::shared_ptr<NotifRuntime> runtime_slot;  // guarded by runtime_mutex
}  // namespace

std::shared_ptr<NotifRuntime> notif_runtime() {
  std::lock_guard lock(runtime_mutex);
  if (!runtime_slot) runtime_slot = std::make_shared<NotifRuntime>(process_notif_options(nullptr));
  return runtime_slot;
}

std::shared_ptr<NotifRuntime> start_notif_runtime(NotifRuntimeOptions options) {
  // Held throughout, so two centres never work on one schedule file at once.
  std::lock_guard lock(runtime_mutex);
  // Emptied first: otherwise the new runtime would be built while the slot still kept the old one,
  // with its folder lock, alive.
  runtime_slot.reset();
  runtime_slot = std::make_shared<NotifRuntime>(std::move(options));
  return runtime_slot;
}

void end_notif_runtime() {
  std::lock_guard lock(runtime_mutex);
  // A later notif_runtime() call would build a new runtime, without the host's callback.
  runtime_slot.reset();
}

}  // namespace mirelo::bridge
