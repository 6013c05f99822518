#pragma once
// The sync core: the outbox of records waiting for the server, the inbox of records from other
// devices waiting for the web side, the metadata, and the engine's events. Its four files live in
// the folder MireloSync/ of the data folder, private and replaced atomically.

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cloud/engine.h"
#include "sync_item.h"

namespace mirelo::bridge::sync {

struct SyncStatus {
  bool signed_in = false;
  std::optional<std::int64_t> last_sync_at;
  std::optional<std::string> last_error;
  std::size_t pending = 0;
  std::size_t inbox = 0;
  // The mark of a database deletion the web side has not answered with a full upload yet.
  std::optional<std::int64_t> full_upload_needed;
};

// badItem, notStarted, and an outbox that could not be written; what() is the description.
class SyncError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A context of a recorded error: the Chinese and the English text, and whether it names a step
// of fetching (a later fetch that succeeds clears it) or of sending.
struct Context {
  enum class Step { Fetch, Send };
  std::string zh;
  std::string en;
  Step step = Step::Send;
};

class SyncCore final : public cloud::Delegate {
 public:
  using RemoteHook = std::function<void(const std::vector<SyncItem>&)>;

  // `engine_options` without its state and account file: the core fills them in at the first
  // start (the account file from the environment unless one is given).
  explicit SyncCore(std::filesystem::path directory, cloud::Engine::Options engine_options = {});
  ~SyncCore() override;

  // MireloSync/ in the data folder.
  static std::filesystem::path default_directory();
  static SyncCore& shared();
  // Shuts the shared core's engine down when the shared core exists (it is not made for this).
  static void shutdown_shared();

  void set_on_remote_changes(RemoteHook hook);
  // Called, outside the lock, when a database deletion makes a full upload needed.
  void set_on_full_upload_needed(std::function<void()> hook);
  std::optional<std::string> saved_device_id();
  bool is_started();
  SyncStatus status();

  bool start(const std::string& device_id);
  void enqueue(const std::vector<SyncItem>& items);
  // The items from `offset` on, at most `limit` of them. Items join only at the end and leave
  // only when acknowledged, so a reader can take the inbox page by page before acknowledging.
  std::vector<SyncItem> peek_inbox(std::size_t offset = 0,
                                   std::size_t limit = std::numeric_limits<std::size_t>::max());
  void ack_inbox(const std::vector<SyncItem>& items);
  // The error's description when the fetch or send failed.
  std::optional<std::string> fetch_now();
  std::optional<std::string> send_now();
  // The web side has handed over everything it holds after the deletion with this mark: the
  // need ends, unless another deletion came since (its mark differs). Answers whether it ended.
  bool full_upload_done(std::int64_t mark);
  // Reads the account again (the file may have appeared or been mended) and sets signed_in from it.
  void refresh_account();
  // Cancels the engine's requests in flight and stops it, within about a second; the outbox and
  // the inbox are on disk already. Fetches and sends fail at once from then on.
  void shutdown();

  bool handle_event(const cloud::Event& event, cloud::Engine& engine) override;
  std::optional<cloud::Record> record_to_save(const std::string& name, cloud::Engine& engine) override;

 private:
  bool write(const std::string& file, const std::string& text);
  bool write_outbox();
  bool write_inbox();
  bool write_meta();
  void record_error(const Context& context, const std::optional<cloud::Error>& error,
                    const std::string& other = {});
  void record_error_unless_shell(const Context& context, const cloud::Error& error);
  void set_account_status(cloud::AccountRead::State state);

  void handle_account_change(const cloud::AccountChange& change, cloud::Engine& engine);
  bool handle_fetched(const cloud::FetchedRecordZoneChanges& changes, cloud::Engine& engine);
  void handle_zone_deleted(cloud::Engine& engine);
  void handle_sent_zone(const cloud::SentDatabaseChanges& sent);
  void handle_sent(const cloud::SentRecordZoneChanges& sent, cloud::Engine& engine);
  void handle_send_end(const cloud::DidSendChanges& end);
  // A request that went through proves the login: a sign-out that a refused login caused ends.
  void login_worked_locked();

  // Where the error in last_error_ came from: what clears it depends on that.
  enum class ErrorOrigin { Fetch, Send, Account };

  std::mutex lock_;
  const std::filesystem::path directory_;
  cloud::Engine::Options engine_options_;
  std::unique_ptr<cloud::Engine> engine_;
  RemoteHook remote_hook_;
  std::function<void()> full_upload_hook_;
  std::map<std::string, SyncItem> outbox_;
  std::vector<SyncItem> inbox_;
  Meta meta_;
  bool signed_in_ = false;
  std::optional<std::string> last_error_;
  ErrorOrigin error_origin_ = ErrorOrigin::Send;
  // The error of a login the server refused, which (not the account file) made signed_in_ false.
  std::optional<std::string> login_refused_;
  bool skip_engine_state_ = false;
};

// "{context} failed (sync error {code}): {description}" and its Chinese form, or without the
// code for an error that has none.
std::string error_message(const Context& context, std::optional<int> code, const std::string& description);

}  // namespace mirelo::bridge::sync
