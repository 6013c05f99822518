#pragma once
// The sync engine: one database of a CouchDB-compatible server stands for the zone, one document
// for each record. It keeps pending saves, fetches the changes feed in pages, saves in batches,
// turns the server's answers into the error codes the sync core repairs, follows the account
// file, and long-polls the changes feed so that another device's change arrives within seconds.
//
// All network work runs on the engine's own thread, one fetch or send at a time, and every event
// is delivered there in order, without any engine lock held. The state the owner keeps for it
// (StateUpdate) is the changes token, the account identity, the device's marker and the losing
// revisions still to be deleted.
//
// The work is split by job: engine.cpp (threads, pending changes, account, state),
// engine_fetch.cpp (changes feed, conflicts, marker), engine_send.cpp (saves) and
// engine_poll.cpp (long poll). Every path that repeats a failing request waits with a Backoff.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/cloud/account.h"
#include "platform/cloud/backoff.h"
#include "platform/cloud/http.h"
#include "platform/cloud/types.h"

namespace mirelo::cloud {

class AccountWatch;

class Engine {
 public:
  struct Options {
    std::filesystem::path account_file;
    Json state;  // the last StateUpdate's serialisation, or null
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds request_timeout{60000};
    std::chrono::milliseconds send_delay{1000};
    std::chrono::milliseconds long_poll{25000};  // zero: no long-poll
    // The waits between tries of a failing request; tests scale both down.
    std::chrono::milliseconds min_backoff{1000};
    std::chrono::milliseconds max_backoff{300000};
    std::size_t page_size = 5000;
    std::size_t batch_size = 400;
    std::size_t batches_per_report = 10;
    std::size_t max_answer = 64u << 20;
    bool watch_account = true;
    bool fetch_at_start = true;
  };

  Engine(Options options, Delegate& delegate);
  // Shuts down (see shutdown).
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Pending changes; an automatic send follows about send_delay later.
  void add_pending_zone_save();
  void add_pending_saves(const std::vector<std::string>& names);
  void remove_pending_saves(const std::vector<std::string>& names);
  [[nodiscard]] std::vector<std::string> pending_saves() const;

  // The account file as it stands now, without any network call.
  [[nodiscard]] AccountRead::State account_state() const;

  // Runs a fetch or a send on the engine's thread and waits for it; its events have all been
  // delivered when it returns. Each request is bounded in time.
  std::optional<Error> fetch_changes();
  std::optional<Error> send_changes();

  // Reads the account file again and reports a sign-in, sign-out or switch (asynchronous).
  void check_account();

  // Cancels the requests in flight and stops the engine's threads; everything waiting for a
  // fetch or send learns that the engine stopped, and later calls fail at once. What is pending
  // is in the owner's files already. Returns within about a second (libcurl's progress callback).
  void shutdown();

 private:
  struct Login {
    std::string db;  // the database's URL
    std::string user;
    std::string password;
  };

  // What a fetch learnt about documents with several leaves.
  struct Conflicts {
    std::map<std::string, std::vector<std::string>> losing;  // revisions read, to be deleted
    std::vector<std::string> missing;                        // documents with a revision unread
  };

  void run_worker();
  void run_long_poll();
  void post(std::function<void()> job);
  std::optional<Error> run_and_wait(std::function<std::optional<Error>()> job);
  bool deliver(const Event& event);
  void deliver_state();
  Json serialization_locked() const;
  void schedule_send_locked(std::chrono::milliseconds delay);
  void forget_database_locked();

  std::optional<AccountChange::Kind> detect_account_change();
  void announce(AccountChange::Kind change);
  void do_check_account();
  std::optional<Login> login() const;
  HttpResponse request(const Login& login, const std::string& method, const std::string& url,
                       std::string body = {},
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  std::optional<Error> do_fetch();
  std::optional<Error> fetch_pages(const Login& login, std::string since);
  std::optional<Error> read_losing(const Login& login, const std::string& id,
                                   const std::vector<std::string>& revs, FetchedRecordZoneChanges& changes,
                                   Conflicts& found);
  bool keep_fetched(const FetchedRecordZoneChanges& changes, const Conflicts& found);
  void recheck_conflicts(const Login& login, const std::vector<std::string>& names);
  Error missing_database(const Login& login, const std::string& what);
  bool token_ahead_of_database(const Login& login, const std::string& since);
  // The device's marker: whether it is there (nothing when the read failed), and writing it.
  std::optional<bool> marker_present(const Login& login, const std::string& url, Error& failure);
  bool write_marker(const Login& login, const std::string& url);
  std::optional<Error> do_send(bool requested);
  std::optional<Error> save_zone(const Login& login);
  struct SendRound;
  std::optional<Error> send_batch(const Login& login,
                                  const std::vector<std::pair<std::string, std::uint64_t>>& batch,
                                  SendRound& round);
  Error fetch_server_version(const Login& login, const std::string& name);
  void end_send_round(SendRound& round, const std::optional<Error>& error, bool requested);
  std::chrono::milliseconds long_poll_failed(Backoff& backoff);

  Options options_;
  Delegate& delegate_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::optional<std::chrono::steady_clock::time_point> send_due_;
  // After a failed send, automatic sends wait until this point (explicit ones do not).
  Backoff send_backoff_;
  std::optional<std::chrono::steady_clock::time_point> send_blocked_until_;
  // State kept for the owner.
  std::string since_;
  Json account_ = nullptr;
  std::string marker_;
  bool marker_written_ = false;
  // Losing revisions read by a fetch, deleted by the next save of their document; documents
  // whose losing revisions could not all be read, read again after the next fetch.
  std::map<std::string, std::vector<std::string>> losing_;
  std::set<std::string> recheck_;
  // Documents the server said were in conflict and then did not hold, in a row.
  std::unordered_map<std::string, int> phantom_conflicts_;
  std::optional<Account> current_;
  // Pending changes: each save carries the sequence number of its latest addition, so a save
  // added again while a batch is under way outlives that batch.
  bool zone_pending_ = false;
  std::uint64_t next_seq_ = 1;
  std::map<std::uint64_t, std::string> pending_order_;
  std::unordered_map<std::string, std::uint64_t> pending_;

  std::atomic<bool> cancel_{false};
  std::thread worker_;
  std::thread long_poll_;
  std::unique_ptr<AccountWatch> watch_;
};

}  // namespace mirelo::cloud
