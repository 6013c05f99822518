#include "platform/framework/serial_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace mirelo::framework {

// Shared with the thread, so a thread left behind by finish() never touches a freed worker.
struct SerialWorker::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  bool running = false;  // a task is on the thread now
  bool stopping = false;
  bool started = false;
  std::thread thread;
};

namespace {

void work(const std::shared_ptr<SerialWorker::State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) break;
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    state->running = true;
    lock.unlock();
    task();
    // Whatever the task captured is released before the worker counts as idle.
    task = nullptr;
    lock.lock();
    state->running = false;
    if (state->queue.empty()) state->idle.notify_all();
  }
  state->idle.notify_all();
}

}  // namespace

SerialWorker::SerialWorker(std::string name) : state_(std::make_shared<State>()), name_(std::move(name)) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::submit(std::function<void()> run, const std::function<void()>& refused) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping) {
      if (!state_->started) {
        try {
          state_->thread = std::thread([state = state_, name = name_] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            work(state);
          });
          state_->started = true;
        } catch (const std::system_error&) {
          // Nothing could run it: answered as refused below rather than waiting for nobody.
        }
      }
      if (state_->started) {
        state_->queue.push_back(std::move(run));
        state_->wake.notify_one();
        return;
      }
    }
  }
  if (refused) refused();
}

bool SerialWorker::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  if (!state_->started) {
    state_->stopping = true;
    return true;
  }
  state_->stopping = true;
  state_->wake.notify_all();
  const bool done =
      state_->idle.wait_for(lock, limit, [&] { return state_->queue.empty() && !state_->running; });
  std::thread thread = std::move(state_->thread);
  lock.unlock();
  if (!thread.joinable()) return done;
  if (done) {
    thread.join();
  } else {
    thread.detach();
  }
  return done;
}

}  // namespace mirelo::framework
