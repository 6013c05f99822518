/*
 * Calls on_wake_ when the schedule should be looked at again: when the armed second comes, when
 * the wall clock is set, and when the machine resumes from sleep. attach hooks a timerfd and a
 * logind signal into the main loop, and detach lets go of both. The handler is not told the cause,
 * so it has to work out for itself what is due.
 */
#include "wake_sources.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/common/log.h"
#include "private_bus.h"

namespace mirelo::notify {

namespace {
void log(const std::string& message) { platform::log_line("notif", message); }
}  // namespace

WakeSources::WakeSources(std::function<void()> on_wake) : on_wake_(std::move(on_wake)) {
  // The real-time clock fits seconds given as calendar time, and cancelling on a clock change
  // works only with such a clock.
  timer_fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd_ < 0) log(std::string("cannot create the schedule timer: ") + std::strerror(errno));
}

WakeSources::~WakeSources() {
  // The source watching the descriptor is let go before the descriptor is closed.
  detach();
  if (timer_fd_ >= 0) close(timer_fd_);
}

void WakeSources::attach(GMainContext* ctx) {
  if (timer_fd_ >= 0) {
    timer_.reset(g_unix_fd_source_new(timer_fd_, G_IO_IN));
    GUnixFDSourceFunc tick = &WakeSources::on_timer;
    g_source_set_callback(timer_.get(), reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(tick)),
                          this, nullptr);
    g_source_attach(timer_.get(), ctx);
  }
  system_ = connect_private(G_BUS_TYPE_SYSTEM);
  // Without a system bus the timer still works; only the wake after sleep is lost.
  if (system_) {
    sleep_signal_ = g_dbus_connection_signal_subscribe(
        system_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &WakeSources::on_prepare_for_sleep,
        this, nullptr);
  }
}

void WakeSources::detach() {
  timer_.reset();
  if (system_) {
    g_dbus_connection_signal_unsubscribe(system_.get(), sleep_signal_);
    g_dbus_connection_close_sync(system_.get(), nullptr, nullptr);
    system_.reset();
  }
}

// With no second the spec stays zero and the timer is disarmed. Each call replaces the earlier
// setting.
void WakeSources::arm(std::optional<std::int64_t> second) {
  if (timer_fd_ < 0) return;
  itimerspec spec{};
  // A zero value disarms the timer, so a second at or before the epoch becomes the first one,
  // long past: it fires at once. TFD_TIMER_CANCEL_ON_SET wakes us whenever the wall clock is set.
  if (second) spec.it_value.tv_sec = static_cast<time_t>(std::max<std::int64_t>(*second, 1));
  if (timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
    log(std::string("cannot arm the schedule timer: ") + std::strerror(errno));
  }
}

gboolean WakeSources::on_timer(gint fd, GIOCondition, gpointer self) {
  std::uint64_t expirations = 0;
  // Reading also clears the descriptor's readiness; otherwise the loop would call this again at
  // once.
  if (read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
    log("the wall clock changed; checking the schedule again");
  }
  static_cast<WakeSources*>(self)->on_wake_();
  return G_SOURCE_CONTINUE;
}

void WakeSources::on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* params, gpointer self) {
  // Starts as TRUE so that a signal of another shape wakes nobody. logind sends true before sleep
  // and false after it.
  gboolean going_to_sleep = TRUE;
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) g_variant_get(params, "(b)", &going_to_sleep);
  if (!going_to_sleep) static_cast<WakeSources*>(self)->on_wake_();
}

}  // namespace mirelo::notify
