#include "schedule.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace mirelo::notify {

namespace {
using Json = nlohmann::ordered_json;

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
                 second->get<std::int64_t>()};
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
  Json doc = Json::parse(text, nullptr, false);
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

Due due_state(std::int64_t fire_second, std::int64_t now_ms) {
  const std::int64_t late = now_ms - fire_second * 1000;
  if (late < 0) return Due::Wait;
  return late <= kOverdueLimitMs ? Due::Deliver : Due::Drop;
}

std::int64_t fire_second_of(double fire_at_ms) {
  // Kept within what a calendar can name, so that any number from the page converts safely.
  constexpr double kLastSecond = 253402300799.0;  // 9999-12-31T23:59:59Z
  const double second = std::floor(fire_at_ms / 1000.0);
  if (!(second > 0.0)) return 0;
  return static_cast<std::int64_t>(second < kLastSecond ? second : kLastSecond);
}

}  // namespace mirelo::notify
