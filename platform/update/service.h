#pragma once
// The updater as the framework's plug-in drives it: updates found by a check are kept under a
// handle until they are downloaded and installed; a quit stops whatever is under way at once.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/update/updater.h"

namespace mirelo::platform::update {

class Service {
 public:
  explicit Service(Settings settings);

  struct Found {
    long long rid = 0;
    std::string version;
    std::string notes;
  };
  // nullopt: nothing newer.
  std::variant<std::optional<Found>, std::string> check();
  // Downloads, verifies and unpacks the update found under `rid`; empty on success.
  std::string download(long long rid, const Progress& progress);
  // Swaps the prefix with the downloaded update; empty on success.
  std::string install(long long rid);

  // At start: removes the staging folders that no running process holds and, when `prefix_too`,
  // what an earlier swap left beside the prefix.
  void remove_leftovers(bool prefix_too);

  // Quitting: the transfer, check or unpacking under way ends within a moment and answers that
  // it was stopped; nothing starts afterwards.
  void shutdown();

  const Settings& settings() const { return settings_; }

 private:
  struct Entry {
    Update update;
    std::shared_ptr<Staged> staged;
  };
  std::optional<Update> update_of(long long rid);

  Settings settings_;
  std::mutex mutex_;
  long long next_ = 1;
  std::map<long long, Entry> entries_;
};

}  // namespace mirelo::platform::update
