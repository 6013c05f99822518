/*
 * Keeps the updates that checks have found and carries each through download and install under a
 * numeric handle. The mutex guards the entries and the counter only; network, unpacking and
 * swapping run without it, on copies or shared pointers taken beforehand. Stopping goes through
 * the Cancel in the settings instead, so a quit need not wait for the mutex.
 */
#include "platform/update/service.h"

namespace mirelo::platform::update {

Service::Service(Settings settings) : settings_(std::move(settings)) {
  // The other methods use the pointer without a null check, so it must be set here.
  if (!settings_.cancel) settings_.cancel = std::make_shared<Cancel>();
}

std::variant<std::optional<Service::Found>, std::string> Service::check() {
  if (settings_.cancel->cancelled()) return std::string(kCancelledText);
  auto result = update::check(settings_);
  if (auto* error = std::get_if<std::string>(&result)) return *error;
  auto& found = std::get<std::optional<Update>>(result);
  if (!found) return std::optional<Found>{};
  const std::lock_guard lock(mutex_);
  const long long rid = next_++;
  // The texts are copied before the next line moves `found` away.
  Found answer{rid, found->version, found->notes};
  entries_[rid] = Entry{std::move(*found), nullptr};
  return std::optional<Found>{std::move(answer)};
}

// Answers a copy, so a download can work on it without holding the lock.
std::optional<Update> Service::update_of(long long rid) {
  const std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end()) return std::nullopt;
  return it->second.update;
}

std::string Service::download(long long rid, const Progress& progress) {
  auto update = update_of(rid);
  if (!update) return "no update was found under this handle";
  if (settings_.staging_parent.empty()) return "the user's cache folder cannot be found";
  if (settings_.cancel->cancelled()) return kCancelledText;
  auto result = update::download(settings_, *update, progress);
  if (auto* error = std::get_if<std::string>(&result)) return *error;
  const std::lock_guard lock(mutex_);
  entries_[rid].staged = std::move(std::get<std::unique_ptr<Staged>>(result));
  return {};
}

std::string Service::install(long long rid) {
  // Sharing ownership keeps the unpacked tree alive through the swap, even if another download
  // replaces the entry's own pointer.
  std::shared_ptr<Staged> staged;
  {
    const std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it != entries_.end()) staged = it->second.staged;
  }
  if (!staged) return "the update has not been downloaded";
  // On failure the entry stays, so an install can be tried again without a new download.
  if (auto error = update::install(settings_, *staged); !error.empty()) return error;
  const std::lock_guard lock(mutex_);
  entries_.erase(rid);
  return {};
}

void Service::remove_leftovers(bool prefix_too) {
  // A download of this process may already run: its folder is locked, so it stays.
  if (!settings_.staging_parent.empty()) remove_stale_staging(settings_.staging_parent);
  if (prefix_too && !settings_.prefix.empty()) {
    // This build has started: the tree it replaced is no longer needed.
    remove_old_prefix(settings_.prefix);
    remove_unfinished_swaps(settings_.prefix);
  }
}

// Cancel offers no way back: from here on check answers with the stop text.
void Service::shutdown() { settings_.cancel->cancel(); }

}  // namespace mirelo::platform::update
