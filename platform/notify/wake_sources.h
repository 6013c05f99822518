#pragma once
// What makes the notification layer look at its schedule again: a wall-clock timer armed for the
// earliest pending second (also woken whenever the wall clock is set), and the end of a suspend
// (logind's PrepareForSleep(false) on the system bus, when there is one).

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/common/glib_ptr.h"

namespace mirelo::notify {

class WakeSources {
 public:
  explicit WakeSources(std::function<void()> on_wake);
  ~WakeSources();
  WakeSources(const WakeSources&) = delete;
  WakeSources& operator=(const WakeSources&) = delete;

  // On the thread that runs `ctx` (its thread-default context): starts reporting wakes there.
  // Connecting to the system bus blocks, which is why this is not done by the constructor.
  void attach(GMainContext* ctx);
  // The same thread, before the context stops running: no wake is reported afterwards.
  void detach();

  // Any thread: the next wake at this wall-clock second (a past one wakes at once); nothing
  // disarms the timer.
  void arm(std::optional<std::int64_t> second);

 private:
  static gboolean on_timer(gint fd, GIOCondition, gpointer self);
  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* params, gpointer self);

  std::function<void()> on_wake_;
  int timer_fd_ = -1;
  platform::SourcePtr timer_;
  platform::GObjectPtr<GDBusConnection> system_;
  guint sleep_signal_ = 0;
};

}  // namespace mirelo::notify
