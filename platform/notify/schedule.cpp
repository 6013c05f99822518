#include "schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"

namespace mirelo::notify {

namespace {
using Json = nlohmann::ordered_json;

constexpr const char* kScheduleFile = "notif-schedule.json";
constexpr const char* kScheduleTemp = "notif-schedule.json.tmp";

// A saved second outside what a calendar can name is kept at the nearest end of that range, so
// no later arithmetic on it can overflow and a far-future request stays far in the future.
std::int64_t clamped_second(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto s = value.get<std::uint64_t>();
    return s > static_cast<std::uint64_t>(kLastSecond) ? kLastSecond : static_cast<std::int64_t>(s);
  }
  return std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, kLastSecond);
}

std::optional<Request> request_from(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const Json* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? &*it : nullptr;
  };
  auto flag = [&](const char* key) -> const Json* {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? &*it : nullptr;
  };
  const Json* id = text("id");
  auto occ = j.find("occId");
  const Json* title = text("title");
  const Json* body = text("body");
  const Json* sound = text("sound");
  const Json* actions = flag("actions");
  const Json* urgent = flag("timeSensitive");
  auto second = j.find("fireSecond");
  if (id == nullptr || occ == j.end() || !(occ->is_string() || occ->is_null()) || title == nullptr ||
      body == nullptr || sound == nullptr || actions == nullptr || urgent == nullptr || second == j.end() ||
      !second->is_number_integer()) {
    return std::nullopt;
  }
  return Request{id->get<std::string>(),
                 title->get<std::string>(),
                 body->get<std::string>(),
                 sound->get<std::string>(),
                 actions->get<bool>(),
                 occ->is_string() ? std::optional<std::string>(occ->get<std::string>()) : std::nullopt,
                 urgent->get<bool>(),
                 clamped_second(*second)};
}
}  // namespace

std::string schedule_to_json(const Schedule& schedule) {
  Json pending = Json::array();
  for (const auto& r : schedule.pending) {
    pending.push_back({{"id", r.id},
                       {"occId", r.occ_id ? Json(*r.occ_id) : Json(nullptr)},
                       {"title", r.title},
                       {"body", r.body},
                       {"sound", r.sound},
                       {"actions", r.actions},
                       {"timeSensitive", r.time_sensitive},
                       {"fireSecond", r.fire_second}});
  }
  Json doc = {
      {"authorization", schedule.authorization == Authorization::Authorized ? "authorized" : "notDetermined"},
      {"pending", pending}};
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Schedule> schedule_from_json(const std::string& text) {
  const Json doc = platform::parse_outside_json<Json>(text);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Schedule s;
  auto auth = doc.find("authorization");
  if (auth != doc.end() && auth->is_string() && auth->get<std::string>() == "authorized") {
    s.authorization = Authorization::Authorized;
  }
  auto pending = doc.find("pending");
  if (pending != doc.end() && pending->is_array()) {
    for (const auto& entry : *pending) {
      if (auto r = request_from(entry)) s.pending.push_back(std::move(*r));
    }
  }
  return s;
}

Schedule load_schedule(const std::filesystem::path& dir) {
  std::string text;
  if (dir.empty() || platform::read_file(dir / kScheduleFile, text)) return {};
  if (auto s = schedule_from_json(text)) return std::move(*s);
  platform::log_line("notif", "the saved schedule is unreadable; starting with no pending notifications");
  return {};
}

std::optional<std::string> save_schedule(const std::filesystem::path& dir, const Schedule& schedule) {
  if (dir.empty()) return "cannot save the notification schedule: no data folder";
  auto failure = platform::replace_file(dir, kScheduleFile, kScheduleTemp, schedule_to_json(schedule));
  if (!failure) return std::nullopt;
  return "cannot save the notification schedule: " + failure->error.message();
}

void merge_requests(std::vector<Request>& pending, std::vector<Request> added) {
  std::unordered_map<std::string, std::size_t> at;
  at.reserve(pending.size() + added.size());
  for (std::size_t i = 0; i < pending.size(); ++i) at.emplace(pending[i].id, i);
  for (auto& r : added) {
    auto [it, fresh] = at.emplace(r.id, pending.size());
    if (fresh) {
      pending.push_back(std::move(r));
    } else {
      pending[it->second] = std::move(r);
    }
  }
}

std::size_t remove_requests(std::vector<Request>& pending, const std::unordered_set<std::string>& ids) {
  return std::erase_if(pending, [&](const Request& r) { return ids.count(r.id) != 0; });
}

std::optional<std::int64_t> earliest_second(const std::vector<Request>& pending) {
  if (pending.empty()) return std::nullopt;
  return std::min_element(pending.begin(), pending.end(),
                          [](const Request& a, const Request& b) { return a.fire_second < b.fire_second; })
      ->fire_second;
}

Due due_state(std::int64_t fire_second, std::int64_t now_ms) {
  // Compared in whole seconds first, so a second far from now is never multiplied.
  std::int64_t now_second = now_ms / 1000;
  std::int64_t now_part = now_ms % 1000;
  if (now_part < 0) {
    now_part += 1000;
    --now_second;
  }
  if (fire_second > now_second) return Due::Wait;
  constexpr std::int64_t kLimitSeconds = kOverdueLimitMs / 1000 + 1;
  if (fire_second < now_second - kLimitSeconds) return Due::Drop;
  // Within a few minutes of each other: the difference in milliseconds is small.
  const std::int64_t late = (now_second - fire_second) * 1000 + now_part;
  return late <= kOverdueLimitMs ? Due::Deliver : Due::Drop;
}

DueSplit take_due(std::vector<Request>& pending, std::int64_t now_ms) {
  DueSplit split;
  std::vector<Request> keep;
  for (auto& r : pending) {
    switch (due_state(r.fire_second, now_ms)) {
      case Due::Wait:
        keep.push_back(std::move(r));
        break;
      case Due::Deliver:
        split.due.push_back(std::move(r));
        break;
      case Due::Drop:
        split.dropped.push_back(std::move(r));
        break;
    }
  }
  pending = std::move(keep);
  return split;
}

std::int64_t fire_second_of(double fire_at_ms) {
  // Kept within what a calendar can name, so that any number from the page converts safely.
  const double second = std::floor(fire_at_ms / 1000.0);
  if (!(second > 0.0)) return 0;
  return second < static_cast<double>(kLastSecond) ? static_cast<std::int64_t>(second) : kLastSecond;
}

}  // namespace mirelo::notify
