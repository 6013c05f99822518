#include "platform/framework/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>

#include "tests/framework/threads_cannot_start.h"

namespace mirelo::framework {
namespace {

TEST(Pool, TwoWaitingTasksBothComplete) {
  Pool pool;
  // Each task waits for the other to have started: only a pool that runs them side by side
  // finishes at all.
  std::promise<void> first_started, second_started;
  auto first_seen = first_started.get_future().share();
  auto second_seen = second_started.get_future().share();
  std::promise<int> a, b;
  pool.submit(
      [&] {
        first_started.set_value();
        second_seen.wait();
        a.set_value(1);
      },
      nullptr);
  pool.submit(
      [&] {
        second_started.set_value();
        first_seen.wait();
        b.set_value(2);
      },
      nullptr);
  EXPECT_EQ(a.get_future().get() + b.get_future().get(), 3);
}

TEST(Pool, ShutdownCancelsWhatHasNotStarted) {
  auto pool = std::make_unique<Pool>(1);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::promise<void> running;
  std::atomic<int> ran{0}, cancelled{0};
  pool->submit(
      [&] {
        running.set_value();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        ++ran;
      },
      [&] { ++cancelled; });
  running.get_future().wait();
  pool->submit([&] { ++ran; }, [&] { ++cancelled; });  // queued behind the only thread
  std::thread releaser([&] {
    std::lock_guard lock(m);
    release = true;
    cv.notify_all();
  });
  pool->shutdown();
  releaser.join();
  // The running task finished; the queued one either ran before shutdown took it or was cancelled.
  EXPECT_EQ(ran + cancelled, 2);
  EXPECT_GE(ran.load(), 1);

  int late = 0;
  pool->submit([&] { late = 1; }, [&] { late = 2; });
  EXPECT_EQ(late, 2);
}

// A task no thread can take must fail at once and never run later; one that a busy thread can
// take once it is free still runs.
TEST(Pool, ATaskNoThreadCanRunIsRefusedNotLeftWaiting) {
  Pool pool;
  int ran = 0;
  int cancelled = 0;
  {
    testing_support::ThreadsCannotStart no_threads;
    EXPECT_THROW(pool.submit([&] { ++ran; }, [&] { ++cancelled; }), std::system_error);
  }

  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::promise<void> running;
  std::promise<void> second_ran;
  pool.submit(
      [&] {
        running.set_value();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
      },
      nullptr);
  running.get_future().wait();
  {
    testing_support::ThreadsCannotStart no_threads;
    EXPECT_NO_THROW(pool.submit([&] { second_ran.set_value(); }, [&] { ++cancelled; }));
  }
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  second_ran.get_future().wait();
  pool.shutdown();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(cancelled, 0);
}

}  // namespace
}  // namespace mirelo::framework
