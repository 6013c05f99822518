#include "platform/framework/stall_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mirelo::framework {
namespace {

namespace fs = std::filesystem;

struct Logged {
  double due_ms;
  double late_ms;
};

std::vector<Logged> read_log(const fs::path& path) {
  std::vector<Logged> lines;
  std::ifstream in(path);
  Logged l{};
  while (in >> l.due_ms >> l.late_ms) lines.push_back(l);
  return lines;
}

// Runs the default main context (this thread's event loop) for `ms`.
void spin(int ms) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

double wall_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

class StallProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stall-probe-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each blocked stretch of the main thread shows as one logged stall that covers it, stamped on
// the wall clock: due no later than one period after the block began, run no earlier than its
// end. What happens between blocks is not asserted (a loaded machine adds stalls of its own).
TEST_F(StallProbeTest, EachBlockOfTheMainThreadIsLoggedOnTheWallClock) {
  const std::vector<std::vector<int>> cases = {{150}, {60, 200}};
  for (const auto& blocks : cases) {
    const fs::path log = dir_ / ("log-" + std::to_string(blocks.size()));
    StallProbe::Options options;
    struct Window {
      double from, to;
      int ms;
    };
    std::vector<Window> windows;
    {
      StallProbe probe(log.string(), options);
      spin(40);
      for (int ms : blocks) {
        const double from = wall_ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        windows.push_back({from, wall_ms(), ms});
        spin(40);
      }
    }
    const std::vector<Logged> lines = read_log(log);
    constexpr double kClockSlackMs = 2.0;
    for (const Window& w : windows) {
      bool covered = false;
      for (const Logged& l : lines) {
        covered = covered ||
                  (l.due_ms <= w.from + options.period_ms + kClockSlackMs &&
                   l.due_ms + l.late_ms >= w.to - kClockSlackMs && l.late_ms >= w.ms - options.period_ms);
      }
      EXPECT_TRUE(covered) << "no logged stall covers the block of " << w.ms << " ms of case "
                           << blocks.size() << "; " << lines.size() << " lines";
    }
  }
}

// A log that cannot be opened loses the stalls, but the probe still ends (the application's quit
// waits for it) and creates nothing in its place.
TEST_F(StallProbeTest, AnUnwritableLogStillEnds) {
  {
    StallProbe probe((dir_ / "missing" / "log").string());
    spin(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    spin(20);
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace mirelo::framework
