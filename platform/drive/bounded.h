#pragma once
// A wait with a bound for file-system work that may hang (a cloud-drive mount that fetches on
// demand): the work runs on a thread of its own and the caller stops waiting after the bound,
// or at once when its stop is requested.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

namespace mirelo::drive {

// Runs `work` and waits at most `wait` for its result; nullopt on time-out, on a stop request or
// when no thread could be started. After that the work still finishes on its own thread; the
// slot it writes to lives until both sides are done with it, and its late result is dropped.
template <typename T>
std::optional<T> run_bounded(std::function<T()> work, std::chrono::milliseconds wait,
                             std::stop_token stop = {}) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable_any done;
    std::optional<T> result;
  };
  auto slot = std::make_shared<Slot>();
  try {
    std::thread([slot, work = std::move(work)] {
      T result = work();
      std::lock_guard lock(slot->mutex);
      slot->result.emplace(std::move(result));
      slot->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock lock(slot->mutex);
  if (!slot->done.wait_for(lock, stop, wait, [&] { return slot->result.has_value(); })) return std::nullopt;
  return std::move(slot->result);
}

// Sleeps for `pause`, or less when `stop` is requested; true when it slept the whole time.
inline bool pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace mirelo::drive
