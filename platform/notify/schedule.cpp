#include "schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/common/json_text.h"

namespace mirelo::notify {

namespace {

// A saved second outside what a calendar can name is kept at the nearest end of that range, so
// no later arithmetic on it can overflow and a far-future request stays far in the future.
std::int64_t clamped_second(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto s = value.get<std::uint64_t>();
    return s > static_cast<std::uint64_t>(kLastSecond) ? kLastSecond : static_cast<std::int64_t>(s);
  }
  return std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, kLastSecond);
}

}  // namespace

std::optional<Request> request_from_json(const Json& j, std::string* problem) {
  auto refuse = [&](const char* what) -> std::optional<Request> {
    if (problem != nullptr) *problem = what;
    return std::nullopt;
  };
  if (!j.is_object()) return refuse("it is not an object");
  auto text = [&](const char* key) -> const Json* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? &*it : nullptr;
  };
  auto flag = [&](const char* key) -> const Json* {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? &*it : nullptr;
  };
  const Json* id = text("id");
  if (id == nullptr) return refuse("`id` is missing or not a text");
  auto occ = j.find("occId");
  if (occ == j.end() || !(occ->is_string() || occ->is_null())) {
    return refuse("`occId` is neither a text nor null");
  }
  const Json* title = text("title");
  if (title == nullptr) return refuse("`title` is missing or not a text");
  const Json* body = text("body");
  if (body == nullptr) return refuse("`body` is missing or not a text");
  const Json* sound = text("sound");
  if (sound == nullptr) return refuse("`sound` is missing or not a text");
  const Json* actions = flag("actions");
  if (actions == nullptr) return refuse("`actions` is missing or not a boolean");
  const Json* urgent = flag("timeSensitive");
  if (urgent == nullptr) return refuse("`timeSensitive` is missing or not a boolean");
  auto second = j.find("fireSecond");
  if (second == j.end() || !second->is_number_integer()) {
    return refuse("`fireSecond` is missing or not an integer");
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

Json request_to_json(const Request& r) {
  return {{"id", r.id},
          {"occId", r.occ_id ? Json(*r.occ_id) : Json(nullptr)},
          {"title", r.title},
          {"body", r.body},
          {"sound", r.sound},
          {"actions", r.actions},
          {"timeSensitive", r.time_sensitive},
          {"fireSecond", r.fire_second}};
}

std::string schedule_to_json(const Schedule& schedule, std::uint64_t generation) {
  Json pending = Json::array();
  for (const auto& r : schedule.pending) pending.push_back(request_to_json(r));
  Json doc = {{"authorization",
               schedule.authorization == Authorization::Authorized ? "authorized" : "notDetermined"}};
  if (generation != 0) doc["generation"] = generation;
  doc["pending"] = std::move(pending);
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Schedule> schedule_from_json(const std::string& text, std::uint64_t* generation) {
  const Json doc = platform::parse_outside_json<Json>(text);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Schedule s;
  if (generation != nullptr) {
    auto g = doc.find("generation");
    *generation = g != doc.end() && g->is_number_unsigned() ? g->get<std::uint64_t>() : 0;
  }
  auto auth = doc.find("authorization");
  if (auth != doc.end() && auth->is_string() && auth->get<std::string>() == "authorized") {
    s.authorization = Authorization::Authorized;
  }
  auto pending = doc.find("pending");
  if (pending != doc.end() && pending->is_array()) {
    for (const auto& entry : *pending) {
      if (auto r = request_from_json(entry)) s.pending.push_back(std::move(*r));
    }
  }
  return s;
}

void merge_requests(std::vector<Request>& pending, std::vector<Request> added) {
  // Indexed by the added ids only: a schedule handed over in batches would otherwise index the
  // whole of the growing schedule again for every batch. Each id's last version wins.
  std::unordered_map<std::string, std::size_t> last;
  last.reserve(added.size());
  for (std::size_t i = 0; i < added.size(); ++i) last[added[i].id] = i;
  std::vector<bool> placed(added.size(), false);
  for (auto& r : pending) {
    auto it = last.find(r.id);
    if (it == last.end() || placed[it->second]) continue;
    placed[it->second] = true;
    r = std::move(added[it->second]);
  }
  // The new ones at the end, where each id first came. Only placed requests were moved from,
  // so the id of any other is still there to look up.
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (placed[i]) continue;
    const std::size_t at = last.at(added[i].id);
    if (placed[at]) continue;
    placed[at] = true;
    pending.push_back(std::move(added[at]));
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

Due due_state(std::int64_t fire_second, std::int64_t now_ms, std::int64_t limit_ms) {
  constexpr std::int64_t kDayMs = std::int64_t{24} * 60 * 60 * 1000;
  limit_ms = std::clamp<std::int64_t>(limit_ms, 0, kDayMs);
  // Compared in whole seconds first, so a second far from now is never multiplied.
  std::int64_t now_second = now_ms / 1000;
  std::int64_t now_part = now_ms % 1000;
  if (now_part < 0) {
    now_part += 1000;
    --now_second;
  }
  if (fire_second > now_second) return Due::Wait;
  const std::int64_t limit_seconds = limit_ms / 1000 + 1;
  if (fire_second < now_second - limit_seconds) return Due::Drop;
  // Within a day of each other: the difference in milliseconds is small.
  const std::int64_t late = (now_second - fire_second) * 1000 + now_part;
  return late <= limit_ms ? Due::Deliver : Due::Drop;
}

DueSplit take_due(std::vector<Request>& pending, std::int64_t now_ms, std::int64_t held_since_ms,
                  std::int64_t limit_ms) {
  DueSplit split;
  std::vector<Request> keep;
  for (auto& r : pending) {
    if (due_state(r.fire_second, now_ms, limit_ms) == Due::Wait) {
      keep.push_back(std::move(r));
    } else if (due_state(r.fire_second, held_since_ms, limit_ms) == Due::Drop) {
      split.dropped.push_back(std::move(r));
    } else {
      split.due.push_back(std::move(r));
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
