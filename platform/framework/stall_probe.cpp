/*
 * Measures how late a GLib timer fires on the main loop and appends the stalls to a file. On the
 * main thread, tick compares successive monotonic times and adds stalls to noted_ under mutex_; on
 * its own thread, write_loop swaps that list out and writes it with the lock released. The
 * destructor removes the timer before stopping the writer, so the writer's last pass finds a list
 * that no longer grows.
 */
#include "platform/framework/stall_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/common/log.h"

namespace mirelo::framework {

StallProbe::StallProbe(std::string path, Options options)
    : path_(std::move(path)),
      options_(options),
      writer_([this](const std::stop_token& stop) { write_loop(stop); }) {
  last_tick_us_ = g_get_monotonic_time();
  source_ = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>(options_.period_ms), &StallProbe::tick,
                               this, nullptr);
}

StallProbe::~StallProbe() {
  g_source_remove(source_);
  writer_.request_stop();
  writer_.join();
}

gboolean StallProbe::tick(gpointer data) {
  auto* self = static_cast<StallProbe*>(data);
  const gint64 now_us = g_get_monotonic_time();
  // With a 4 ms period, a tick 10 ms after the previous one is 6 ms late, and its due time is the
  // wall clock minus 6 ms.
  const double late_ms = static_cast<double>(now_us - self->last_tick_us_) / 1000.0 -
                         static_cast<double>(self->options_.period_ms);
  self->last_tick_us_ = now_us;
  if (late_ms >= self->options_.threshold_ms) {
    const double due_ms = static_cast<double>(g_get_real_time()) / 1000.0 - late_ms;
    const std::scoped_lock lock(self->mutex_);
    self->noted_.push_back({due_ms, late_ms});
  }
  return G_SOURCE_CONTINUE;
}

void StallProbe::write_loop(const std::stop_token& stop) {
  // Without the file the stalls are still taken off the list, so it cannot grow.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) platform::log_line("bench", "cannot open the stall log " + path_ + ": " + std::strerror(errno));
  bool done = false;
  while (!done) {
    std::vector<Stall> batch;
    {
      std::unique_lock lock(mutex_);
      // The predicate stays false, so only the timeout or a stop request ends this wait.
      wake_.wait_for(lock, stop, std::chrono::milliseconds(options_.flush_ms), [] { return false; });
      // Read before the swap: a stop arriving later leaves `done` false and gets one more round.
      done = stop.stop_requested();
      batch.swap(noted_);
    }
    std::string text;
    for (const Stall& stall : batch) {
      std::array<char, 64> line{};
      const int n = std::snprintf(line.data(), line.size(), "%.3f %.3f\n", stall.due_ms, stall.late_ms);
      if (n > 0) text.append(line.data(), static_cast<std::size_t>(n));
    }
    for (std::size_t at = 0; fd >= 0 && at < text.size();) {
      const ssize_t written = ::write(fd, text.data() + at, text.size() - at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace mirelo::framework
