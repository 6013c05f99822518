/*
 * Keeps the records waiting to be sent (outbox) and those received (inbox) in memory and as JSON
 * files, and drives the cloud engine with them. The constructor loads the files; start makes the
 * engine and hands it what the last run left unsent; enqueue stores new records before it queues
 * them. One mutex guards the state, and calls into an engine already made are done after releasing
 * it, because the engine reports back into this object. Fetch and send failures are kept as the
 * last error for the status.
 */
#include "sync_core.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <unordered_set>

#include "platform/cloud/account.h"
#include "platform/common/data_dir.h"
#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"

namespace mirelo::bridge::sync {
namespace {

constexpr const char* kOutbox = "outbox.json";
constexpr const char* kInbox = "inbox.json";
constexpr const char* kMeta = "meta.json";
constexpr const char* kEngineState = "engine-state.json";

void log(const std::string& line) { platform::log_line("sync", line); }

// Missing and Undecodable are kept apart because only a file with content in it is worth setting
// aside.
enum class Read { Missing, Ok, Undecodable };

// Reads a file of the folder: missing (or unreadable) says nothing; one that does not decode
// logs its line.
template <typename J>
Read read_json(const std::filesystem::path& dir, const char* file, J& out) {
  std::string text;
  // read_file returns an error, so a true value means that nothing was read.
  if (platform::read_file(dir / file, text)) return Read::Missing;
  out = platform::parse_outside_json<J>(text);
  if (out.is_discarded()) {
    log(std::string("decode ") + file + " failed: not valid JSON");
    return Read::Undecodable;
  }
  return Read::Ok;
}

// A file holding records that would be lost if it were overwritten is moved aside instead.
void set_aside(const std::filesystem::path& dir, const char* file) {
  const auto stamp = std::to_string(std::time(nullptr));
  std::error_code error;
  // The Unix time in seconds follows ".broken-" in the new name, which keeps files set aside at
  // different times apart. The error overload keeps a failed rename from throwing out of the
  // constructor.
  std::filesystem::rename(dir / file, dir / (std::string(file) + ".broken-" + stamp), error);
  if (error) log(std::string("set aside ") + file + " failed: " + error.message());
}

// The numbers exist for describe() and for set_account_status, where only 1 counts as signed in.
int account_code(cloud::AccountRead::State state) {
  switch (state) {
    case cloud::AccountRead::State::Valid:
      return 1;
    case cloud::AccountRead::State::Refused:
      return 2;
    case cloud::AccountRead::State::None:
      break;
  }
  return 3;
}

}  // namespace

// With the context "Fetching", code 7 and the description "timed out", the English text is
// "Fetching failed (sync error 7): timed out"; without a code the parenthesis is left out.
std::string error_message(const Context& context, std::optional<int> code, const std::string& description) {
  if (code) {
    return sync_l(context.zh + "失败（同步错误 " + std::to_string(*code) + "）：" + description,
                  context.en + " failed (sync error " + std::to_string(*code) + "): " + description);
  }
  return sync_l(context.zh + "失败：" + description, context.en + " failed: " + description);
}

// Works without the lock, as no other thread can know the object yet. Folder errors do not stop
// it: files that cannot be read count as missing, and the core starts empty.
SyncCore::SyncCore(std::filesystem::path directory, cloud::Engine::Options engine_options)
    : directory_(std::move(directory)), engine_options_(std::move(engine_options)) {
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
  std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, error);
  nlohmann::json value;
  switch (read_json(directory_, kOutbox, value)) {
    case Read::Ok:
      if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
          if (auto item = item_of_json(it.value())) outbox_[it.key()] = *item;
        }
        break;
      }
      log("decode outbox.json failed: not an object of sync items");
      // Valid JSON of the wrong shape is treated like broken JSON, because the next write_outbox
      // would replace the file either way.
      [[fallthrough]];
    case Read::Undecodable:
      set_aside(directory_, kOutbox);
      break;
    case Read::Missing:
      break;
  }
  switch (read_json(directory_, kInbox, value)) {
    case Read::Ok:
      if (value.is_array()) {
        for (const auto& element : value) {
          if (auto item = item_of_json(element)) inbox_.push_back(*item);
        }
        break;
      }
      log("decode inbox.json failed: not a list of sync items");
      [[fallthrough]];
    case Read::Undecodable:
      // Without the saved token a full fetch brings the lost changes again.
      set_aside(directory_, kInbox);
      skip_engine_state_ = true;
      break;
    case Read::Missing:
      break;
  }
  // A bad meta file is not set aside, since it holds no records: the defaults stand and the next
  // write_meta replaces it.
  if (read_json(directory_, kMeta, value) == Read::Ok) {
    if (auto meta = meta_of_json(value)) {
      meta_ = *meta;
    } else {
      log("decode meta.json failed: a required key is missing or of another type");
    }
  }
}

// The engine is taken out under the lock but destroyed after its release. Its reports take the
// same lock, so ending it with the lock held could leave both sides waiting for each other.
SyncCore::~SyncCore() {
  std::unique_ptr<cloud::Engine> engine;
  {
    std::lock_guard lock(lock_);
    engine = std::move(engine_);
  }
}

std::filesystem::path SyncCore::default_directory() {
  if (auto dir = platform::resolve_data_dir()) return *dir / "MireloSync";
  return std::filesystem::temp_directory_path() / platform::kIdentifier / "MireloSync";
}

namespace {
// Lets shutdown_shared see whether a core was ever made, which shared() cannot tell without making
// one.
std::atomic<SyncCore*> shared_core{nullptr};
}  // namespace

SyncCore& SyncCore::shared() {
  // The initialiser of a local static runs once even when several threads arrive together. The
  // core is not deleted, so threads still sending keep a valid object.
  static auto* core = [] {
    auto* made = new SyncCore(default_directory());  // lives as long as the process
    shared_core = made;
    return made;
  }();
  return *core;
}

void SyncCore::shutdown_shared() {
  if (auto* core = shared_core.load()) core->shutdown();
}

void SyncCore::shutdown() {
  cloud::Engine* engine = nullptr;
  {
    std::lock_guard lock(lock_);
    // The pointer is copied under the lock and used outside it, here and in the other engine
    // calls. It stays valid because start fills engine_ only while it is empty and the destructor
    // is what takes it out.
    engine = engine_.get();
  }
  if (engine != nullptr) engine->shutdown();
}

void SyncCore::set_on_remote_changes(RemoteHook hook) {
  std::lock_guard lock(lock_);
  remote_hook_ = std::move(hook);
}

void SyncCore::set_on_full_upload_needed(std::function<void()> hook) {
  std::lock_guard lock(lock_);
  full_upload_hook_ = std::move(hook);
}

// The mark guards against clearing a newer request: if 5 was being served and 6 has been set
// since, a call with 5 returns false and 6 stays. With no request standing, the empty value
// differs from any mark too.
bool SyncCore::full_upload_done(std::int64_t mark) {
  std::lock_guard lock(lock_);
  if (meta_.full_upload_needed != mark) return false;
  meta_.full_upload_needed.reset();
  write_meta();
  log("full upload done");
  return true;
}

std::optional<std::string> SyncCore::saved_device_id() {
  std::lock_guard lock(lock_);
  return meta_.device_id;
}

// True once start has made an engine, whether or not the account can be used, and still true after
// shutdown.
bool SyncCore::is_started() {
  std::lock_guard lock(lock_);
  return engine_ != nullptr;
}

// Taken under one lock, so the counts, the sign-in flag and the error belong to the same moment.
SyncStatus SyncCore::status() {
  std::lock_guard lock(lock_);
  return SyncStatus{signed_in_,     meta_.last_sync_at, last_error_,
                    outbox_.size(), inbox_.size(),      meta_.full_upload_needed};
}

// Logs a failure itself and returns false; the caller decides whether memory must then be put
// back, as enqueue does.
bool SyncCore::write(const std::string& file, const std::string& text) {
  if (auto failure = platform::replace_file(directory_, file, file + ".tmp", text)) {
    log("write " + file + " failed: " + failure->error.message());
    return false;
  }
  return true;
}

// The caller holds the lock, as the whole outbox is read here; the same goes for write_inbox and
// write_meta.
bool SyncCore::write_outbox() {
  // Written as text: an ordered JSON object would search its keys at every insertion.
  std::string text = "{";
  for (const auto& [name, item] : outbox_) {
    // The text starts as the single character "{", so a size above 1 means that an entry precedes
    // this one and a comma is due.
    if (text.size() > 1) text += ',';
    // The replace handler turns invalid UTF-8 into a replacement character; the default one would
    // throw and leave the outbox unsaved.
    text += Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
    text += ':';
    text += json_of_item(item).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  text += '}';
  return write(kOutbox, text);
}

// Written as a list, so the order of the held items, on which the offsets of peek_inbox rest,
// survives a restart.
bool SyncCore::write_inbox() {
  std::string text = "[";
  for (const auto& item : inbox_) {
    if (text.size() > 1) text += ',';
    text += json_of_item(item).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  text += ']';
  return write(kInbox, text);
}

bool SyncCore::write_meta() { return write(kMeta, meta_text(meta_)); }

// Takes the lock itself, so callers come without it. `other` is used only when there is no engine
// error.
void SyncCore::record_error(const Context& context, const std::optional<cloud::Error>& error,
                            const std::string& other) {
  const std::string message = error ? error_message(context, error->code, error->description)
                                    : error_message(context, std::nullopt, other);
  log(message);
  std::lock_guard lock(lock_);
  last_error_ = message;
  error_origin_ = context.step == Context::Step::Fetch ? ErrorOrigin::Fetch : ErrorOrigin::Send;
  // A refused login also ends the signed-in state. Its message is remembered, so
  // login_worked_locked can tell whether the last error is still that refusal.
  if (error && error->code == cloud::kNotAuthenticated) {
    signed_in_ = false;
    login_refused_ = message;
  }
}

// The caller holds the lock. Without a remembered refusal nothing changes, so a success does not
// override an account that set_account_status found unusable.
void SyncCore::login_worked_locked() {
  if (!login_refused_) return;
  signed_in_ = true;
  // Whatever step it came from; an error recorded since then stays.
  if (last_error_ == login_refused_) last_error_.reset();
  login_refused_.reset();
}

// A partial failure is kept out of the last error, though fetch_now and send_now still return its
// description to their callers.
void SyncCore::record_error_unless_shell(const Context& context, const cloud::Error& error) {
  if (error.code != cloud::kPartialFailure) record_error(context, error);
}

void SyncCore::set_account_status(cloud::AccountRead::State state) {
  const int code = account_code(state);
  std::lock_guard lock(lock_);
  signed_in_ = code == 1;
  // A fresh look at the account drops the remembered refusal, so a login refused earlier gets
  // another try. With a valid account, an older last error stays as it is.
  login_refused_.reset();
  if (!signed_in_) {
    error_origin_ = ErrorOrigin::Account;
    last_error_ = sync_l("同步服务器账号不可用（" + describe(code) + "）",
                         "Sync server account unavailable (" + describe(code) + ")");
  }
}

// May be called again: the engine is made and the leftovers are queued only the first time, while
// the device id and the account are looked at on each call. The result says whether the account
// file can be used.
bool SyncCore::start(const std::string& device_id) {
  cloud::Engine* engine = nullptr;
  bool zone_needed = false;
  std::vector<std::string> names;
  {
    std::lock_guard lock(lock_);
    if (meta_.device_id != device_id) {
      meta_.device_id = device_id;
      write_meta();
    }
    if (engine_ == nullptr) {
      // A copy, because the options are moved into the engine while engine_options_ is still
      // needed for the account path below.
      cloud::Engine::Options options = engine_options_;
      if (options.account_file.empty()) {
        options.account_file = cloud::account_file_path().value_or(std::filesystem::path());
      }
      Json state;
      // When the saved state is to be skipped, `state` stays null as it was made, and the engine
      // starts without it, just as it does when the file is missing or broken.
      if (!skip_engine_state_ && read_json(directory_, kEngineState, state) != Read::Ok) state = nullptr;
      options.state = state;
      engine_ = std::make_unique<cloud::Engine>(std::move(options), *this);
      log("engine created, outbox " + std::to_string(outbox_.size()) + ", inbox " +
          std::to_string(inbox_.size()));
      zone_needed = !meta_.zone_created;
      // Records from an earlier run are in the outbox but unknown to the new engine, so their
      // names are queued again.
      for (const auto& [name, item] : outbox_) names.push_back(name);
    }
    engine = engine_.get();
  }
  if (zone_needed) engine->add_pending_zone_save();
  if (!names.empty()) engine->add_pending_saves(names);
  const cloud::AccountRead read = cloud::read_account(
      engine_options_.account_file.empty() ? cloud::account_file_path().value_or(std::filesystem::path())
                                           : engine_options_.account_file);
  if (read.state == cloud::AccountRead::State::Refused) log("sync-account.json refused: " + read.problem);
  set_account_status(read.state);
  return status().signed_in;
}

void SyncCore::refresh_account() {
  cloud::Engine* engine = nullptr;
  {
    std::lock_guard lock(lock_);
    engine = engine_.get();
  }
  if (engine == nullptr) return;
  // The engine reads the account first; its result is then copied into the core's own sign-in
  // state, which is what status() reports.
  engine->check_account();
  set_account_status(engine->account_state());
}

// The whole list is checked before anything changes, so one bad item throws and none of the others
// is taken.
void SyncCore::enqueue(const std::vector<SyncItem>& items) {
  static const char* const kKnown[] = {"task", "occurrence", "tombstone"};
  for (const auto& item : items) {
    if (item.record_name.empty()) {
      throw SyncError(sync_l("同步条目不合法：recordName 为空", "Invalid sync item: empty recordName"));
    }
    bool is_known = false;
    for (const char* k : kKnown) is_known = is_known || item.kind == k;
    if (!is_known) {
      throw SyncError(
          sync_l("同步条目不合法：未知 kind " + item.kind, "Invalid sync item: unknown kind " + item.kind));
    }
    // The name must begin with the kind and a colon: kind "task" accepts "task:7" and turns down
    // "occurrence:7".
    if (item.record_name.rfind(item.kind + ":", 0) != 0) {
      throw SyncError(
          sync_l("同步条目不合法：recordName " + item.record_name + " 与 kind " + item.kind + " 不符",
                 "Invalid sync item: recordName " + item.record_name + " does not match kind " + item.kind));
    }
  }
  cloud::Engine* engine = nullptr;
  bool zone_needed = false;
  std::vector<std::string> names;
  {
    std::lock_guard lock(lock_);
    if (engine_ == nullptr) {
      throw SyncError(sync_l("同步引擎还没启动（先调 start）", "Sync engine not started (call start first)"));
    }
    // Holds what each name had before this call, in the order of the changes, with no value for a
    // name that was new.
    std::vector<std::pair<std::string, std::optional<SyncItem>>> replaced;
    for (const auto& item : items) {
      auto it = outbox_.find(item.record_name);
      // An item that does not pass at_least_as_new against the held one is passed over without an
      // error. If no item is left, nothing is written or queued.
      if (it != outbox_.end() && !at_least_as_new(item, it->second)) continue;
      replaced.emplace_back(item.record_name,
                            it != outbox_.end() ? std::optional<SyncItem>(it->second) : std::nullopt);
      outbox_[item.record_name] = item;
      names.push_back(item.record_name);
    }
    // The web side keeps its own outbox until this call succeeds: a change that is not on disk
    // here must not be reported as taken.
    if (!names.empty() && !write_outbox()) {
      // Undo newest first, so an item named twice in one call ends at its state before the call.
      std::reverse(replaced.begin(), replaced.end());
      // Say version A was held and the call brought B and then C: the list holds A, B, and
      // reversed it puts back B first and A last.
      for (auto& [name, before] : replaced) {
        if (before) {
          outbox_[name] = *before;
        } else {
          outbox_.erase(name);
        }
      }
      throw SyncError(sync_l("同步条目没能保存（outbox.json 写入失败）",
                             "Could not store the sync items (writing outbox.json failed)"));
    }
    engine = engine_.get();
    zone_needed = !meta_.zone_created;
  }
  // Queued only after the lock is released, with the zone ahead of the records, as in start.
  if (zone_needed) engine->add_pending_zone_save();
  if (!names.empty()) engine->add_pending_saves(names);
}

std::vector<SyncItem> SyncCore::peek_inbox(std::size_t offset, std::size_t limit) {
  std::lock_guard lock(lock_);
  if (offset >= inbox_.size()) return {};
  const auto first = inbox_.begin() + static_cast<std::ptrdiff_t>(offset);
  // Subtracting first avoids adding offset and limit, which would overflow for the largest limit.
  // With 5 items held and offset 3, any limit from 2 up gives the last 2.
  const std::size_t count = std::min(limit, inbox_.size() - offset);
  return {first, first + static_cast<std::ptrdiff_t>(count)};
}

void SyncCore::ack_inbox(const std::vector<SyncItem>& items) {
  if (items.empty()) return;
  // Hashed before the lock: the status and the engine's reports wait on the lock, and an inbox
  // of tens of thousands of items must not be compared item by item against as many.
  const std::unordered_set<SyncItem, SyncItemHash> given(items.begin(), items.end());
  std::lock_guard lock(lock_);
  const std::size_t before = inbox_.size();
  // Goes by item equality, so items that arrived since the peek stay unless they equal a given
  // one, and equal copies go together.
  std::erase_if(inbox_, [&](const SyncItem& held) { return given.count(held) > 0; });
  // An acknowledgement that matched nothing, such as a repeated one, costs no write.
  if (inbox_.size() != before) write_inbox();
}

std::optional<std::string> SyncCore::fetch_now() {
  cloud::Engine* engine = nullptr;
  {
    std::lock_guard lock(lock_);
    engine = engine_.get();
  }
  if (engine == nullptr) {
    return sync_l("同步引擎还没启动（先调 start）", "Sync engine not started (call start first)");
  }
  // Runs without the lock, so status and enqueue still answer during a slow request and the engine
  // can report what arrives.
  if (auto error = engine->fetch_changes()) {
    record_error_unless_shell({"拉取", "Fetching", Context::Step::Fetch}, *error);
    return error->description;
  }
  return std::nullopt;
}

std::optional<std::string> SyncCore::send_now() {
  cloud::Engine* engine = nullptr;
  std::vector<std::string> names;
  {
    std::lock_guard lock(lock_);
    engine = engine_.get();
    // The whole outbox is queued at each send, so records left over from an earlier failed send
    // are offered to the engine again.
    for (const auto& [name, item] : outbox_) names.push_back(name);
  }
  if (engine == nullptr) {
    return sync_l("同步引擎还没启动（先调 start）", "Sync engine not started (call start first)");
  }
  if (!names.empty()) engine->add_pending_saves(names);
  if (auto error = engine->send_changes()) {
    record_error_unless_shell({"发送", "Sending"}, *error);
    return error->description;
  }
  return std::nullopt;
}

}  // namespace mirelo::bridge::sync
