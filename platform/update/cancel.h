#pragma once
// What a quit uses to stop the updater: once cancelled, the transfers, the signature check and
// the unpacking under way end within a moment, and none starts again.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace mirelo::platform::update {

class Cancel {
 public:
  Cancel() = default;
  Cancel(const Cancel&) = delete;
  Cancel& operator=(const Cancel&) = delete;

  // Any thread; wakes every waiting step at once.
  void cancel();
  bool cancelled() const;

  // While it lives, a cancel calls `wake` (on the cancelling thread), so a step that sleeps in
  // a poll hears of it without waiting for its next round.
  class Watch {
   public:
    Watch(Cancel* cancel, std::function<void()> wake);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Watch(Watch&&) = delete;
    Watch& operator=(Watch&&) = delete;

   private:
    Cancel* cancel_;
    std::uint64_t id_ = 0;
  };

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> wakers_;
};

// The text every step answers once cancelled.
inline constexpr const char* kCancelledText = "the update was stopped: Mirelo is quitting";

}  // namespace mirelo::platform::update
