#pragma once
// The notification runtime: everything the notification exports share for the life of the
// process, owned by one object that mrl_notif_init creates. It holds the host's action callback
// (`actionCallback`), the language the exports answer in, where the program was installed, and
// the current notification centre with its response handler (`delegate`).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "mrl_notif.h"
#include "platform/notify/centre.h"
#include "platform/notify/layout.h"

namespace mirelo::bridge {

struct NotifRuntimeOptions {
  bool english = false;  // the language of the button titles and error texts
  notify::Layout layout;
  std::filesystem::path data_dir;  // where the schedule is kept
  mrl_notif_action_callback action_callback = nullptr;
  std::chrono::milliseconds call_timeout{3000};
};

class NotifRuntime {
 public:
  // Starts the centre when the program is packaged; a development run has none.
  explicit NotifRuntime(NotifRuntimeOptions options);
  NotifRuntime(const NotifRuntime&) = delete;
  NotifRuntime& operator=(const NotifRuntime&) = delete;

  bool packaged() const { return options_.layout.packaged; }
  const std::filesystem::path& resources() const { return options_.layout.resources; }
  // en when the runtime speaks English, else zh.
  std::string loc(std::string_view zh, std::string_view en) const;
  // The current notification centre; null when not packaged.
  notify::Centre* centre() { return centre_.get(); }
  // Hands one action to the host's callback as {"action", "occId", "notifId"}; dropped when no
  // callback was registered.
  void forward(const std::string& action, const std::string& occ_id, const std::string& notif_id) const;

 private:
  NotifRuntimeOptions options_;
  // Last, so it ends first: its thread may still be calling back into the members above.
  std::unique_ptr<notify::Centre> centre_;
};

// What this process's runtime starts with: the bridge's language rule on the preferred languages,
// the layout of this executable and its data folder.
NotifRuntimeOptions process_notif_options(mrl_notif_action_callback callback);

// The process's runtime. An export called before mrl_notif_init gets one without a callback.
std::shared_ptr<NotifRuntime> notif_runtime();
// Ends the process's runtime (its centre stops) and starts a new one from `options`, which reads
// the saved schedule again. The action callback must not call back into this.
std::shared_ptr<NotifRuntime> start_notif_runtime(NotifRuntimeOptions options);
// Ends the process's runtime, if any.
void end_notif_runtime();

}  // namespace mirelo::bridge
