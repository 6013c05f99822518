#pragma once
// One thread that runs blocking work in the order it was handed in: the data file's reads and
// writes go through one, so a write is never overtaken by a later one and the main thread never
// waits on the disk.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace mirelo::framework {

class SerialWorker {
 public:
  // `name` names the thread (at most 15 characters are kept).
  explicit SerialWorker(std::string name);
  // Finishes what was handed in, bounded by kFinishLimit.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  static constexpr std::chrono::milliseconds kFinishLimit{5000};

  // Runs `run` on the worker's thread once everything handed in before it has run. After
  // finish(), or when no thread can be started, `refused` runs instead, on the calling thread.
  void submit(std::function<void()> run, const std::function<void()>& refused);

  // Takes no more work and waits until what was handed in has run, at most `limit`. A task
  // stuck beyond it (a disk that stopped answering) is left to its thread, which the process
  // may end without; the answer is then false.
  bool finish(std::chrono::milliseconds limit = kFinishLimit);

  // Shared with the thread (defined in the implementation).
  struct State;

 private:
  std::shared_ptr<State> state_;
  std::string name_;
};

}  // namespace mirelo::framework
