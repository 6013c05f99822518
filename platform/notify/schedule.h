#pragma once
// The persistent schedule: the requests waiting for their second and the authorisation answer,
// their JSON forms in notif-schedule.json (saved_schedule.h keeps the file), and the rules
// applied to them.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "request.h"

namespace mirelo::notify {

struct Schedule {
  Authorization authorization = Authorization::NotDetermined;
  std::vector<Request> pending;

  bool operator==(const Schedule&) const = default;
};

using Json = nlohmann::ordered_json;

// One pending request as the schedule file and the agent's interface carry it.
Json request_to_json(const Request& request);
// Nothing when the entry does not have the expected shape; `problem` then names the first field
// that is wrong.
std::optional<Request> request_from_json(const Json& entry, std::string* problem = nullptr);

// `generation` names the file for the journal lines written on top of it (saved_schedule.h);
// 0 writes none.
std::string schedule_to_json(const Schedule& schedule, std::uint64_t generation = 0);
// Entries that do not have the expected shape are left out; an unreadable text gives nothing.
// The file's generation goes to `generation` (0 when it names none).
std::optional<Schedule> schedule_from_json(const std::string& text, std::uint64_t* generation = nullptr);

// Adds `added` in order; a request whose id is already pending (or comes again later in `added`)
// replaces the earlier one in its place.
void merge_requests(std::vector<Request>& pending, std::vector<Request> added);
// Removes the requests with these ids; answers how many went.
std::size_t remove_requests(std::vector<Request>& pending, const std::unordered_set<std::string>& ids);
// The second the earliest pending request fires at; nothing when none is pending.
std::optional<std::int64_t> earliest_second(const std::vector<Request>& pending);

// A request missed by a sleeping machine or a stopped program is still worth showing shortly
// afterwards; one that is long past would only be noise.
constexpr std::int64_t kOverdueLimitMs = std::int64_t{10} * 60 * 1000;
// The last second a calendar can name (9999-12-31T23:59:59Z); later ones are kept as this one.
constexpr std::int64_t kLastSecond = 253402300799;

enum class Due { Wait, Deliver, Drop };
// Defined for every pair of values: nothing here can overflow. `limit_ms` is how late a request
// may be shown, at most a day.
Due due_state(std::int64_t fire_second, std::int64_t now_ms, std::int64_t limit_ms = kOverdueLimitMs);

struct DueSplit {
  std::vector<Request> due;      // to show now
  std::vector<Request> dropped;  // too late to be worth showing
};
// Takes out of `pending` what is due at `now_ms`, in schedule order: dropped when it was already
// too late at `held_since_ms` (when the schedule's holder started), else to show.
DueSplit take_due(std::vector<Request>& pending, std::int64_t now_ms, std::int64_t held_since_ms,
                  std::int64_t limit_ms = kOverdueLimitMs);

// The trigger second of a fire time in milliseconds: the start of that second.
std::int64_t fire_second_of(double fire_at_ms);

}  // namespace mirelo::notify
