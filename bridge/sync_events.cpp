// The sync core's answers to the engine: what each event changes, which records enter the inbox,
// how the failures it can repair itself are repaired, and the records of a send.

#include <chrono>
#include <map>
#include <set>
#include <type_traits>

#include "platform/common/log.h"
#include "sync_core.h"

namespace mirelo::bridge::sync {
namespace {

void log(const std::string& line) { platform::log_line("sync", line); }

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool is_own(const SyncItem& item, const std::optional<std::string>& device_id) {
  return device_id && item.updated_by == *device_id;
}

}  // namespace

bool SyncCore::handle_event(const cloud::Event& event, cloud::Engine& engine) {
  return std::visit(
      [&](const auto& e) -> bool {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, cloud::StateUpdate>) {
          return write("engine-state.json",
                       e.serialization.dump(-1, ' ', false, Json::error_handler_t::replace));
        } else if constexpr (std::is_same_v<T, cloud::AccountChange>) {
          handle_account_change(e, engine);
        } else if constexpr (std::is_same_v<T, cloud::FetchedDatabaseChanges>) {
          if (e.zone_deleted) handle_zone_deleted(engine);
        } else if constexpr (std::is_same_v<T, cloud::FetchedRecordZoneChanges>) {
          return handle_fetched(e, engine);
        } else if constexpr (std::is_same_v<T, cloud::SentDatabaseChanges>) {
          handle_sent_zone(e);
        } else if constexpr (std::is_same_v<T, cloud::SentRecordZoneChanges>) {
          handle_sent(e, engine);
        } else if constexpr (std::is_same_v<T, cloud::DidFetchRecordZoneChanges>) {
          if (e.error) record_error({"拉取 zone", "Fetching zone", Context::Step::Fetch}, e.error);
        } else if constexpr (std::is_same_v<T, cloud::DidFetchChanges>) {
          std::lock_guard lock(lock_);
          meta_.last_sync_at = now_ms();
          // The fetch went through: an earlier fetch's error no longer tells the truth.
          if (error_origin_ == ErrorOrigin::Fetch) last_error_.reset();
          login_worked_locked();
          write_meta();
        } else if constexpr (std::is_same_v<T, cloud::DidSendChanges>) {
          handle_send_end(e);
        }
        return true;
      },
      event);
}

void SyncCore::handle_account_change(const cloud::AccountChange& change, cloud::Engine& engine) {
  using Kind = cloud::AccountChange::Kind;
  {
    std::lock_guard lock(lock_);
    login_refused_.reset();
    if (change.kind == Kind::SignIn) {
      signed_in_ = true;
      last_error_.reset();
    } else {
      signed_in_ = change.kind == Kind::SwitchAccounts;
      if (signed_in_) {
        last_error_.reset();
      } else {
        last_error_ = sync_l("已退出同步服务器", "Signed out of the sync server");
        error_origin_ = ErrorOrigin::Account;
      }
      meta_.zone_created = false;
      meta_.system_fields.clear();
      write_meta();
    }
  }
  if (change.kind == Kind::SwitchAccounts) engine.add_pending_zone_save();
  log(change.kind == Kind::SignIn    ? "account signIn"
      : change.kind == Kind::SignOut ? "account signOut"
                                     : "account switched");
}

bool SyncCore::handle_fetched(const cloud::FetchedRecordZoneChanges& changes, cloud::Engine& engine) {
  std::vector<SyncItem> accepted;
  std::vector<std::string> dropped;
  std::vector<std::string> resolve;
  RemoteHook hook;
  {
    std::lock_guard lock(lock_);
    const auto device_id = meta_.device_id;
    // The outbox as it was under each name this report changes, to put back if it cannot be kept.
    std::map<std::string, std::optional<SyncItem>> before;
    auto touch = [&](const std::string& name) {
      if (before.count(name) != 0) return;
      auto it = outbox_.find(name);
      before.emplace(name, it != outbox_.end() ? std::optional<SyncItem>(it->second) : std::nullopt);
    };
    std::set<std::string> split;
    for (const auto& record : changes.losing) split.insert(record.name);
    // Of a document with several leaves, the newest version by clock among them all.
    std::map<std::string, SyncItem> newest;
    auto consider = [&](const SyncItem& item) {
      auto [it, added] = newest.emplace(item.record_name, item);
      if (!added && !at_least_as_new(it->second, item)) it->second = item;
    };
    for (const auto& record : changes.modifications) {
      meta_.system_fields[record.name] = archive_of(record);
      auto item = item_from(record);
      if (!item) {
        log("skip malformed record " + record.name);
        continue;
      }
      if (auto it = outbox_.find(item->record_name);
          it != outbox_.end() && at_least_as_new(*item, it->second)) {
        touch(item->record_name);
        outbox_.erase(it);
        dropped.push_back(item->record_name);
      }
      if (split.count(item->record_name) != 0) consider(*item);
      if (!is_own(*item, device_id)) accepted.push_back(std::move(*item));
    }
    // Losing revisions are not a save's base (the winner's revision stays archived), but their
    // versions count like any other: the newest of all is saved on the winner, and that save
    // deletes the losing leaves.
    for (const auto& record : changes.losing) {
      auto item = item_from(record);
      if (!item) {
        log("skip malformed record " + record.name);
        continue;
      }
      consider(*item);
      if (!is_own(*item, device_id)) accepted.push_back(std::move(*item));
    }
    for (const auto& [name, item] : newest) {
      auto it = outbox_.find(name);
      if (it == outbox_.end() || at_least_as_new(item, it->second)) {
        touch(name);
        outbox_[name] = item;
      }
      resolve.push_back(name);
    }
    for (const auto& name : changes.deletions) {
      log("unexpected record deletion " + name);
      meta_.system_fields.erase(name);
    }
    write_meta();
    const std::size_t inbox_before = inbox_.size();
    bool kept = before.empty() || write_outbox();
    if (kept && !accepted.empty()) {
      inbox_.insert(inbox_.end(), accepted.begin(), accepted.end());
      kept = write_inbox();
    }
    if (!kept) {
      // Not on disk, so not taken: the engine fetches these changes again.
      inbox_.resize(inbox_before);
      for (auto& [name, item] : before) {
        if (item) {
          outbox_[name] = std::move(*item);
        } else {
          outbox_.erase(name);
        }
      }
      write_outbox();
      return false;
    }
    hook = remote_hook_;
  }
  if (!dropped.empty()) engine.remove_pending_saves(dropped);
  if (!resolve.empty()) engine.add_pending_saves(resolve);
  if (!accepted.empty()) {
    log("fetched " + std::to_string(accepted.size()) + " remote items");
    if (hook) hook(accepted);
  }
  return true;
}

void SyncCore::handle_zone_deleted(cloud::Engine& engine) {
  log("zone deleted on server");
  std::vector<std::string> names;
  std::function<void()> hook;
  {
    std::lock_guard lock(lock_);
    meta_.zone_created = false;
    meta_.system_fields.clear();
    // The outbox holds only what was still pending; the records the deleted database held are
    // on the web side alone now. The need lasts (in meta.json) until the web side answers it.
    const std::int64_t now = now_ms();
    meta_.full_upload_needed =
        meta_.full_upload_needed && *meta_.full_upload_needed >= now ? *meta_.full_upload_needed + 1 : now;
    write_meta();
    for (const auto& [name, item] : outbox_) names.push_back(name);
    hook = full_upload_hook_;
  }
  engine.add_pending_zone_save();
  engine.add_pending_saves(names);
  if (hook) hook();
}

void SyncCore::handle_sent_zone(const cloud::SentDatabaseChanges& sent) {
  if (sent.zone_saved) {
    std::lock_guard lock(lock_);
    meta_.zone_created = true;
    write_meta();
  }
  if (sent.zone_failure) record_error({"建 zone", "Creating zone"}, sent.zone_failure);
}

void SyncCore::handle_sent(const cloud::SentRecordZoneChanges& sent, cloud::Engine& engine) {
  std::vector<std::pair<Context, cloud::Error>> errors;
  std::vector<std::string> resend;
  std::vector<SyncItem> server_won;
  bool zone_needed = false;
  RemoteHook hook;
  {
    std::lock_guard lock(lock_);
    const auto device_id = meta_.device_id;
    for (const auto& record : sent.saved) {
      meta_.system_fields[record.name] = archive_of(record);
      auto it = outbox_.find(record.name);
      if (it == outbox_.end()) continue;
      auto item = item_from(record);
      if (item && at_least_as_new(*item, it->second)) outbox_.erase(it);
    }
    if (!sent.saved.empty()) {
      meta_.last_sync_at = now_ms();
      last_error_.reset();
      login_worked_locked();
    }
    for (const auto& failure : sent.failed) {
      const std::string& name = failure.name;
      switch (failure.error.code) {
        case cloud::kUnknownItem:
          meta_.system_fields.erase(name);
          resend.push_back(name);
          break;
        case cloud::kZoneNotFound:
          meta_.zone_created = false;
          meta_.system_fields.erase(name);
          zone_needed = true;
          resend.push_back(name);
          break;
        case cloud::kServerRecordChanged: {
          if (failure.error.server_record.empty()) {
            errors.push_back(
                {{"冲突但没有服务器记录 " + name, "Conflict without server record " + name}, failure.error});
            break;
          }
          const cloud::Record& server = failure.error.server_record.front();
          meta_.system_fields[name] = archive_of(server);
          auto it = outbox_.find(name);
          if (it == outbox_.end()) break;
          auto item = item_from(server);
          if (!item || !at_least_as_new(*item, it->second)) {
            resend.push_back(name);
          } else {
            outbox_.erase(it);
            if (!is_own(*item, device_id)) server_won.push_back(std::move(*item));
          }
          break;
        }
        default:
          errors.push_back({{"发送 " + name, "Sending " + name}, failure.error});
          break;
      }
    }
    write_meta();
    write_outbox();
    if (!server_won.empty()) {
      inbox_.insert(inbox_.end(), server_won.begin(), server_won.end());
      write_inbox();
    }
    hook = remote_hook_;
  }
  for (const auto& [context, error] : errors) record_error(context, error);
  if (zone_needed) engine.add_pending_zone_save();
  if (!resend.empty()) engine.add_pending_saves(resend);
  if (!server_won.empty()) {
    log("conflict: server won for " + std::to_string(server_won.size()) + " items");
    if (hook) hook(server_won);
  }
}

void SyncCore::handle_send_end(const cloud::DidSendChanges& end) {
  if (end.clean) {
    std::lock_guard lock(lock_);
    // Nothing failed, and nothing is left waiting (a requested send offers the whole outbox): an
    // earlier send's error is over, even when this send had nothing new to save.
    if (error_origin_ == ErrorOrigin::Send && (end.requested || outbox_.empty())) last_error_.reset();
    login_worked_locked();
    return;
  }
  // The engine tries a failing automatic send again by itself; once it has failed a few times in
  // a row, the status says so instead of showing the last sync as if all were well. A send that
  // was asked for records its own error.
  constexpr int kRoundsBeforeShown = 3;
  if (end.error && !end.requested && end.failed_rounds >= kRoundsBeforeShown) {
    record_error_unless_shell({"发送", "Sending"}, *end.error);
  }
}

std::optional<cloud::Record> SyncCore::record_to_save(const std::string& name, cloud::Engine& engine) {
  {
    std::lock_guard lock(lock_);
    auto it = outbox_.find(name);
    if (it != outbox_.end()) {
      auto archive = meta_.system_fields.find(name);
      return record_of(it->second, archive != meta_.system_fields.end()
                                       ? std::optional<std::string>(archive->second)
                                       : std::nullopt);
    }
  }
  engine.remove_pending_saves({name});
  return std::nullopt;
}

}  // namespace mirelo::bridge::sync
