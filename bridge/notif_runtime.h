#pragma once
// The notification runtime: everything the notification exports share for the life of the
// process, owned by one object that mrl_notif_init creates. It holds the host's action callback
// (`actionCallback`), the language the exports answer in, where the program was installed, and
// what holds the schedule: the session agent, reached over the session bus, or (where no session
// bus exists) a notification centre inside this process with its response handler (`delegate`).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "mrl_notif.h"
#include "platform/common/folder_lock.h"
#include "platform/notify/layout.h"
#include "platform/notify/notifications.h"
#include "platform/notify/routing.h"

namespace mirelo::bridge {

struct NotifRuntimeOptions {
  bool english = false;  // the language of the button titles and error texts
  notify::Layout layout;
  std::filesystem::path data_dir;  // where the schedule is kept
  mrl_notif_action_callback action_callback = nullptr;
  std::chrono::milliseconds call_timeout{3000};
  // Who holds the schedule and its timers; in this process only where the agent cannot run.
  enum class Backing { InProcess, Agent };
  Backing backing = Backing::InProcess;
  // The agent's installed executable, started when it does not run (Agent backing only).
  std::filesystem::path agent_executable;
};

class NotifRuntime {
 public:
  // Reaches the agent, or starts the in-process centre, when the program is packaged; a
  // development run has neither.
  explicit NotifRuntime(NotifRuntimeOptions options);
  NotifRuntime(const NotifRuntime&) = delete;
  NotifRuntime& operator=(const NotifRuntime&) = delete;

  bool packaged() const { return options_.layout.packaged; }
  const std::filesystem::path& resources() const { return options_.layout.resources; }
  // en when the runtime speaks English, else zh.
  std::string loc(std::string_view zh, std::string_view en) const;
  // What holds the schedule; null when not packaged.
  notify::Notifications* centre() { return centre_.get(); }
  // Hands one action to the host's callback as {"action", "occId", "notifId"}, with
  // "activationToken" when the notification server sent one; dropped when no callback was
  // registered.
  void forward(const notify::HostAction& action) const;

 private:
  NotifRuntimeOptions options_;
  // Held by an in-process centre, so an agent started later for this data folder steps aside.
  platform::FolderLock agent_lock_;
  // Last, so it ends first: its thread may still be calling back into the members above.
  std::unique_ptr<notify::Notifications> centre_;
};

// What this process's runtime starts with: the bridge's language rule on the preferred languages,
// the layout of this executable and its data folder, and the agent as the schedule's holder
// whenever a session bus is known (else the in-process centre, said so in the log).
NotifRuntimeOptions process_notif_options(mrl_notif_action_callback callback);

// The process's runtime. An export called before mrl_notif_init gets one without a callback.
std::shared_ptr<NotifRuntime> notif_runtime();
// Ends the process's runtime (its centre stops) and starts a new one from `options`, which reads
// the saved schedule again. The action callback must not call back into this.
std::shared_ptr<NotifRuntime> start_notif_runtime(NotifRuntimeOptions options);
// Ends the process's runtime, if any.
void end_notif_runtime();

}  // namespace mirelo::bridge
