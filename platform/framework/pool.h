#pragma once
// The pool for blocking work: bridge calls that wait for a system service run here, so neither
// the main thread nor anything that answers at-once commands ever waits on one. The pool grows
// on demand (up to a bound) so one slow call never holds up another.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelo::framework {

class Pool {
 public:
  explicit Pool(std::size_t max_threads = 64);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // `run` executes on a pool thread. If the pool shuts down before it started, `cancelled` runs
  // instead (on the thread that shuts the pool down), so every task hears back exactly once.
  // Throws std::system_error, with neither function run, when no thread exists to run the task
  // and none can be started.
  void submit(std::function<void()> run, std::function<void()> cancelled);

  // Stops taking work, cancels what has not started and waits for running tasks.
  void shutdown();

 private:
  struct Task {
    std::function<void()> run;
    std::function<void()> cancelled;
  };
  void worker();

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace mirelo::framework
