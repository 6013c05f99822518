#pragma once
// The wait before the next try of a request that keeps failing: it doubles from `first` up to
// `most`, with up to a quarter more at random (less, at the ceiling) so that devices that failed
// together do not come back together. One success starts it over.

#include <chrono>
#include <cstdint>
#include <random>

namespace mirelo::cloud {

class Backoff {
 public:
  Backoff(std::chrono::milliseconds first, std::chrono::milliseconds most);

  // Counts one more failure and answers how long to wait before the next try.
  std::chrono::milliseconds fail();
  void reset() { failures_ = 0; }
  // Failures in a row since the last success.
  [[nodiscard]] int failures() const { return failures_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds most_;
  int failures_ = 0;
  std::minstd_rand random_;
};

}  // namespace mirelo::cloud
