#pragma once
// The persisted schedule and the rule for requests whose second has come.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "request.h"

namespace mirelo::notify {

struct Schedule {
  Authorization authorization = Authorization::NotDetermined;
  std::vector<Request> pending;

  bool operator==(const Schedule&) const = default;
};

std::string schedule_to_json(const Schedule& schedule);
// Entries that do not have the expected shape are left out; an unreadable text gives nothing.
std::optional<Schedule> schedule_from_json(const std::string& text);

// A request missed by a sleeping machine or a stopped program is still worth showing shortly
// afterwards; one that is long past would only be noise.
constexpr std::int64_t kOverdueLimitMs = std::int64_t{10} * 60 * 1000;

enum class Due { Wait, Deliver, Drop };
Due due_state(std::int64_t fire_second, std::int64_t now_ms);

// The trigger second of a fire time in milliseconds: the start of that second.
std::int64_t fire_second_of(double fire_at_ms);

}  // namespace mirelo::notify
