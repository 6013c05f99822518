#pragma once
// Test builds only: how long the main thread goes without reaching its event loop. A
// high-priority tick every few milliseconds notes how late it runs; each lateness past a threshold
// is logged with the wall-clock time the tick was due, so a benchmark can line the stalls up with
// the moments it acted. A writer thread appends the log, so the main thread never waits on the disk.

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace mirelo::framework {

class StallProbe {
 public:
  struct Options {
    int period_ms = 4;
    // Shorter lateness is ordinary scheduling noise and is not logged.
    double threshold_ms = 4.0;
    // How often the writer appends what was noted.
    int flush_ms = 100;
  };

  // Main thread: ticks on the default main context from now on. `path` is created (0600) or
  // appended to; each line reads "<due> <late>": the wall-clock time in milliseconds since the
  // epoch when the tick was due, and how many milliseconds later it ran.
  StallProbe(std::string path, Options options);
  explicit StallProbe(std::string path) : StallProbe(std::move(path), Options{}) {}
  // Main thread: stops ticking; everything noted so far is in the file when this returns.
  ~StallProbe();
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;
  StallProbe(StallProbe&&) = delete;
  StallProbe& operator=(StallProbe&&) = delete;

 private:
  struct Stall {
    double due_ms;
    double late_ms;
  };

  static gboolean tick(gpointer data);
  void write_loop(const std::stop_token& stop);

  const std::string path_;
  const Options options_;
  guint source_ = 0;
  gint64 last_tick_us_ = 0;  // main thread only

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Stall> noted_;  // guarded by mutex_
  std::jthread writer_;       // last: it is stopped and joined before the members it reads go
};

}  // namespace mirelo::framework
