#include "platform/framework/pool.h"

#include <system_error>

namespace mirelo::framework {

Pool::Pool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

Pool::~Pool() { shutdown(); }

void Pool::submit(std::function<void()> run, std::function<void()> cancelled) {
  {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Task{std::move(run), std::move(cancelled)});
      if (idle_ < queue_.size() && threads_.size() < max_threads_) {
        try {
          threads_.emplace_back([this] { worker(); });
        } catch (const std::system_error&) {
          // A thread already running takes the task once it is free; with none, it would wait
          // for nobody, so it goes back to the caller as a failure instead of running later.
          if (threads_.empty()) {
            queue_.pop_back();
            throw;
          }
        }
      }
      wake_.notify_one();
      return;
    }
  }
  if (cancelled) cancelled();
}

void Pool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (task.run) task.run();
    lock.lock();
  }
}

void Pool::shutdown() {
  std::deque<Task> abandoned;
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    abandoned.swap(queue_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (Task& task : abandoned) {
    if (task.cancelled) task.cancelled();
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace mirelo::framework
