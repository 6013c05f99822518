#pragma once
// Follows the account file with a file monitor on a thread of its own, so a change is noticed
// whatever the application's main loop is doing.

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/common/glib_ptr.h"

namespace mirelo::cloud {

class AccountWatch {
 public:
  // `changed` is called on the watch's thread whenever the file appears, changes or goes.
  AccountWatch(const std::filesystem::path& file, std::function<void()> changed);
  ~AccountWatch();
  AccountWatch(const AccountWatch&) = delete;
  AccountWatch& operator=(const AccountWatch&) = delete;

 private:
  std::function<void()> changed_;
  platform::ContextPtr context_;
  platform::LoopPtr loop_;
  platform::GObjectPtr<GFileMonitor> monitor_;
  std::thread thread_;
};

}  // namespace mirelo::cloud
