/*
 * Turns events into scrubbed envelopes and hands them through a bounded queue to one worker
 * thread, which posts them in order. The mutex in Shared guards the queue and the closing and
 * finished flags, and one condition variable signals both new work and the worker's end. The
 * worker holds its own reference to Shared, so it can outlive the Client.
 */
#include "src/telemetry/client.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "src/telemetry/scrub.h"

namespace mirelo::telemetry {

struct Client::Shared {
  explicit Shared(ClientOptions o) : options(std::move(o)) {}
  const ClientOptions options;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> envelopes;
  bool closing = false;
  bool finished = false;
  std::atomic<bool> cancel{false};
  std::thread worker;
};

namespace {

void send_loop(const std::shared_ptr<Client::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->closing || !shared->envelopes.empty(); });
    // Closing alone doesn't end the loop while envelopes remain; it ends once the queue is empty
    // or cancel is set.
    if (shared->envelopes.empty() || shared->cancel) break;
    std::string envelope = std::move(shared->envelopes.front());
    shared->envelopes.pop_front();
    // Posting without the lock lets capture and close go on during a slow request.
    lock.unlock();
    // A failed post is dropped: the service is not retried, so nothing piles up behind it.
    post_envelope(shared->options.dsn, envelope, shared->options.transport, shared->cancel);
    lock.lock();
  }
  shared->finished = true;
  shared->changed.notify_all();
}

}  // namespace

Client::Client(ClientOptions options) : shared_(std::make_shared<Shared>(std::move(options))) {
  shared_->worker = std::thread([shared = shared_] { send_loop(shared); });
}

Client::~Client() { close(std::chrono::milliseconds(0), true); }

const ClientOptions& Client::options() const { return shared_->options; }

void Client::capture(Json event) {
  std::string envelope = make_envelope(scrub(std::move(event)), shared_->options.dsn);
  std::lock_guard lock(shared_->mutex);
  // The envelope being posted has already left the queue, so 30 can wait behind it.
  if (shared_->closing || shared_->envelopes.size() >= kMaxQueuedReports) return;
  shared_->envelopes.push_back(std::move(envelope));
  shared_->changed.notify_all();
}

void Client::close(std::chrono::milliseconds wait, bool discard_queued) {
  using namespace std::chrono_literals;
  // The grace is part of the wait: 2000 ms gives 1900 to drain and 100 after cancelling, while 50
  // ms goes entirely to the grace.
  const auto grace = std::min<std::chrono::milliseconds>(wait, 100ms);
  std::unique_lock lock(shared_->mutex);
  // The handle is moved out below, so a later close, such as the destructor's, returns here.
  if (!shared_->worker.joinable()) return;
  shared_->closing = true;
  if (discard_queued) {
    shared_->envelopes.clear();
    shared_->cancel = true;
  }
  shared_->changed.notify_all();
  shared_->changed.wait_for(lock, wait - grace, [&] { return shared_->finished; });
  shared_->cancel = true;
  shared_->changed.wait_for(lock, grace, [&] { return shared_->finished; });
  const bool finished = shared_->finished;
  std::thread worker = std::move(shared_->worker);
  lock.unlock();
  if (finished) {
    worker.join();
  } else {
    worker.detach();
  }
}

}  // namespace mirelo::telemetry
