/*
 * Turns notification actions into JSON text and back, and keeps a queue of them in memory with a
 * file as its copy. The constructor loads the file, push appends and rewrites it whole, and take
 * hands everything over and writes the emptied list. One mutex covers both the vector and the
 * writing, so the file sees changes in the order they were made.
 */
#include "action_queue.h"

#include <utility>

#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"
#include "set_aside.h"

namespace mirelo::notify {

namespace {
constexpr const char* kQueueFile = "notif-actions.json";
constexpr const char* kQueueTemp = "notif-actions.json.tmp";
}  // namespace

std::string actions_to_json(const std::vector<HostAction>& actions) {
  Json list = Json::array();
  for (const auto& a : actions) {
    Json item = {{"action", a.action}, {"occId", a.occ_id}, {"notifId", a.notif_id}};
    if (!a.activation_token.empty()) item["activationToken"] = a.activation_token;
    list.push_back(std::move(item));
  }
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw and
  // the whole list would go unsaved.
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<HostAction>> actions_from_json(const std::string& text) {
  const Json list = platform::parse_outside_json<Json>(text);
  if (list.is_discarded() || !list.is_array()) return std::nullopt;
  std::vector<HostAction> actions;
  for (const auto& item : list) {
    // One bad entry rejects the whole list, so a caller never works with part of it. An empty
    // array is valid and gives an empty vector.
    if (!item.is_object()) return std::nullopt;
    HostAction a;
    for (auto [key, field] :
         {std::pair{"action", &a.action}, {"occId", &a.occ_id}, {"notifId", &a.notif_id}}) {
      auto it = item.find(key);
      if (it == item.end() || !it->is_string()) return std::nullopt;
      *field = it->get<std::string>();
    }
    // Written only when the server sent one, and missing from files of earlier versions.
    if (auto it = item.find("activationToken"); it != item.end()) {
      if (!it->is_string()) return std::nullopt;
      a.activation_token = it->get<std::string>();
    }
    actions.push_back(std::move(a));
  }
  return actions;
}

ActionQueue::ActionQueue(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::string text;
  if (dir_.empty()) return;
  if (auto error = platform::read_file(dir_ / kQueueFile, text)) {
    // A missing file is the normal case of nothing queued and is not logged.
    if (error != std::errc::no_such_file_or_directory) {
      platform::log_line("notif", "cannot read the queued notification actions: " + error.message());
    }
    return;
  }
  if (auto actions = actions_from_json(text)) {
    queued_ = std::move(*actions);
  } else {
    set_aside(dir_, kQueueFile);
  }
}

// Must be called with m_ held, as it reads queued_.
std::optional<std::string> ActionQueue::save_locked() {
  if (dir_.empty()) return "no data folder";
  auto failure = platform::replace_file(dir_, kQueueFile, kQueueTemp, actions_to_json(queued_));
  if (!failure) return std::nullopt;
  return failure->error.message();
}

std::optional<std::string> ActionQueue::push(HostAction action) {
  std::lock_guard lock(m_);
  queued_.push_back(std::move(action));
  return save_locked();
}

std::vector<HostAction> ActionQueue::take() {
  std::lock_guard lock(m_);
  // The exchange leaves queued_ empty before the save, which therefore writes []. When nothing was
  // queued the disk is not touched.
  auto taken = std::exchange(queued_, {});
  if (!taken.empty()) {
    // The application has them now; a queue that cannot be emptied on disk would hand them out
    // again at the next start, so the failure is at least on record.
    if (auto failure = save_locked()) {
      platform::log_line("notif", "cannot empty the queued notification actions: " + *failure);
    }
  }
  return taken;
}

bool ActionQueue::empty() {
  std::lock_guard lock(m_);
  return queued_.empty();
}

}  // namespace mirelo::notify
