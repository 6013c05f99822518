#pragma once
// After a large text has crossed the command channel (the data file, a sync inbox), glibc keeps
// the freed pages in the process's heap: its threshold for giving big blocks their own mapping
// grows with the largest block freed, so the next ones come from the heap and stay there. An
// idle application would hold tens of megabytes per transfer. The threshold is therefore fixed,
// so every large buffer has its own mapping and goes back to the system when freed, whenever
// that is; and once large transfers pause, the free pages the smaller blocks left go back too.

#include <glib.h>

#include <chrono>
#include <cstddef>

namespace mirelo::framework {

class MemoryReturn {
 public:
  // Transfers smaller than this leave too little behind to be worth a trim.
  static constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

  // Also fixes the process's mapping threshold at kLargeBytes.
  explicit MemoryReturn(std::chrono::milliseconds pause = std::chrono::seconds(2));
  ~MemoryReturn();
  MemoryReturn(const MemoryReturn&) = delete;
  MemoryReturn& operator=(const MemoryReturn&) = delete;
  MemoryReturn(MemoryReturn&&) = delete;
  MemoryReturn& operator=(MemoryReturn&&) = delete;

  // Main thread: a transfer of `bytes` has ended; a large one (re)starts the pause.
  void note(std::size_t bytes);

 private:
  static gboolean on_pause(gpointer self);

  std::chrono::milliseconds pause_;
  guint source_ = 0;
};

}  // namespace mirelo::framework
