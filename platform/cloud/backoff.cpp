#include "platform/cloud/backoff.h"

#include <algorithm>

namespace mirelo::cloud {

Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds most)
    : first_(std::max(first, std::chrono::milliseconds(1))),
      most_(std::max(most, first_)),
      random_(std::random_device{}()) {}

std::chrono::milliseconds Backoff::fail() {
  // Doubling stops once the base has reached the ceiling, so the shift never overflows.
  std::chrono::milliseconds base = first_;
  for (int i = 0; i < failures_ && base < most_; ++i) base *= 2;
  base = std::min(base, most_);
  ++failures_;
  std::uniform_int_distribution<std::int64_t> spread(0, base.count() / 4);
  const std::chrono::milliseconds wait = base + std::chrono::milliseconds(spread(random_));
  // At the ceiling the spread goes below it instead, so the waits still differ.
  return wait <= most_ ? wait : most_ - std::chrono::milliseconds(spread(random_));
}

}  // namespace mirelo::cloud
