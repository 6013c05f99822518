#include "platform/cloud/engine.h"

#include <future>
#include <random>
#include <unordered_set>

#include "platform/cloud/account_watch.h"
#include "platform/cloud/couch.h"
#include "platform/cloud/url.h"
#include "platform/common/json_text.h"

namespace mirelo::cloud {
namespace {

using Clock = std::chrono::steady_clock;

std::string new_marker() {
  std::random_device random;
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += kHex[random() % 16];
  return out;
}

bool succeeded(const HttpResponse& r) { return r.ok() && r.status >= 200 && r.status < 300; }

}  // namespace

Engine::Engine(Options options, Delegate& delegate) : options_(std::move(options)), delegate_(delegate) {
  const Json& s = options_.state;
  if (s.is_object()) {
    if (auto it = s.find("since"); it != s.end() && it->is_string()) since_ = it->get<std::string>();
    if (auto it = s.find("account"); it != s.end() && it->is_object()) account_ = *it;
    if (auto it = s.find("marker"); it != s.end() && it->is_string()) marker_ = it->get<std::string>();
    if (auto it = s.find("markerWritten"); it != s.end() && it->is_boolean()) {
      marker_written_ = it->get<bool>();
    }
  }
  if (marker_.size() != 32) {
    marker_ = new_marker();
    marker_written_ = false;
  }
  worker_ = std::thread([this] { run_worker(); });
  // The account may have changed while the application was closed. It is compared now, before
  // the owner adds its pending changes, and announced from the engine's thread; a change fetches
  // by itself.
  const auto change = detect_account_change();
  post([this, change] {
    if (change) {
      announce(*change);
    } else if (options_.fetch_at_start) {
      (void)do_fetch();
    }
  });
  if (options_.long_poll.count() > 0) long_poll_ = std::thread([this] { run_long_poll(); });
  if (options_.watch_account) {
    watch_ = std::make_unique<AccountWatch>(options_.account_file, [this] { check_account(); });
  }
}

Engine::~Engine() {
  watch_.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cancel_ = true;
  wake_.notify_all();
  if (long_poll_.joinable()) long_poll_.join();
  if (worker_.joinable()) worker_.join();
}

void Engine::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

std::optional<Error> Engine::run_and_wait(std::function<std::optional<Error>()> job) {
  auto promise = std::make_shared<std::promise<std::optional<Error>>>();
  auto future = promise->get_future();
  post([promise, job = std::move(job)] { promise->set_value(job()); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return Error{kNetworkFailure, "The sync engine has stopped", {}};
  }
}

void Engine::run_worker() {
  std::unique_lock lock(mutex_);
  while (true) {
    const bool send_now = !stopping_ && jobs_.empty() && send_due_ && Clock::now() >= *send_due_;
    if (stopping_) break;
    if (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    if (send_now) {
      send_due_.reset();
      lock.unlock();
      (void)do_send();
      lock.lock();
      continue;
    }
    if (send_due_) {
      wake_.wait_until(lock, *send_due_);
    } else {
      wake_.wait(lock);
    }
  }
  // Jobs left at shut-down are dropped; their waiters learn that the engine stopped.
  jobs_.clear();
}

void Engine::schedule_send_locked(std::chrono::milliseconds delay) {
  const auto due = Clock::now() + delay;
  if (!send_due_ || *send_due_ > due) send_due_ = due;
  wake_.notify_all();
}

void Engine::add_pending_zone_save() {
  std::lock_guard lock(mutex_);
  zone_pending_ = true;
  schedule_send_locked(options_.send_delay);
}

void Engine::add_pending_saves(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& name : names) {
    if (auto it = pending_.find(name); it != pending_.end()) pending_order_.erase(it->second);
    const std::uint64_t seq = next_seq_++;
    pending_[name] = seq;
    pending_order_.emplace(seq, name);
  }
  schedule_send_locked(options_.send_delay);
}

void Engine::remove_pending_saves(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  for (const auto& name : names) {
    if (auto it = pending_.find(name); it != pending_.end()) {
      pending_order_.erase(it->second);
      pending_.erase(it);
    }
  }
}

std::vector<std::string> Engine::pending_saves() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(pending_order_.size());
  for (const auto& [seq, name] : pending_order_) out.push_back(name);
  return out;
}

AccountRead::State Engine::account_state() const { return read_account(options_.account_file).state; }

std::optional<Error> Engine::fetch_changes() {
  return run_and_wait([this] { return do_fetch(); });
}

std::optional<Error> Engine::send_changes() {
  return run_and_wait([this] { return do_send(); });
}

void Engine::check_account() {
  post([this] { do_check_account(); });
}

bool Engine::deliver(const Event& event) { return delegate_.handle_event(event, *this); }

Json Engine::serialization_locked() const {
  return Json{
      {"since", since_}, {"account", account_}, {"marker", marker_}, {"markerWritten", marker_written_}};
}

void Engine::deliver_state() {
  Json state;
  {
    std::lock_guard lock(mutex_);
    state = serialization_locked();
  }
  deliver(StateUpdate{std::move(state)});
}

std::optional<AccountChange::Kind> Engine::detect_account_change() {
  const AccountRead read = read_account(options_.account_file);
  const bool valid = read.state == AccountRead::State::Valid;
  const Json identity = valid ? identity_of(read.account) : Json(nullptr);
  std::lock_guard lock(mutex_);
  current_ = valid ? std::optional<Account>(read.account) : std::nullopt;
  if (identity == account_) return std::nullopt;
  AccountChange::Kind change = AccountChange::Kind::SwitchAccounts;
  if (account_.is_null()) {
    change = AccountChange::Kind::SignIn;
  } else if (identity.is_null()) {
    change = AccountChange::Kind::SignOut;
  }
  account_ = identity;
  since_.clear();
  marker_written_ = false;
  if (change != AccountChange::Kind::SignIn) {
    // The pending changes belonged to the old account.
    zone_pending_ = false;
    pending_.clear();
    pending_order_.clear();
    send_due_.reset();
  }
  return change;
}

void Engine::announce(AccountChange::Kind change) {
  deliver_state();
  deliver(AccountChange{change});
  if (change != AccountChange::Kind::SignOut) post([this] { (void)do_fetch(); });
}

void Engine::do_check_account() {
  if (auto change = detect_account_change()) announce(*change);
}

std::optional<Engine::Login> Engine::login() const {
  std::lock_guard lock(mutex_);
  if (!current_) return std::nullopt;
  return Login{database_url(current_->server, current_->database), current_->user, current_->password};
}

HttpResponse Engine::request(const Login& login, const std::string& method, const std::string& url,
                             std::string body, std::optional<std::chrono::milliseconds> timeout) const {
  HttpRequest r;
  r.method = method;
  r.url = url;
  r.body = std::move(body);
  r.user = login.user;
  r.password = login.password;
  r.connect_timeout = options_.connect_timeout;
  r.timeout = timeout.value_or(options_.request_timeout);
  r.max_body = options_.max_answer;
  r.cancel = &cancel_;
  return http_send(r);
}

namespace {
Error not_signed_in() { return Error{kNotAuthenticated, "Not signed in to the sync server", {}}; }
}  // namespace

std::optional<Error> Engine::do_fetch() {
  const auto account = login();
  if (!account) return not_signed_in();
  std::string since;
  bool check_marker = false;
  std::string marker_url;
  {
    std::lock_guard lock(mutex_);
    since = since_;
    check_marker = !since_.empty() && marker_written_;
    marker_url = account->db + "/_local/" + percent_encode("mirelo-device-" + marker_);
  }
  if (check_marker) {
    const HttpResponse r = request(*account, "GET", marker_url);
    if (r.ok() && r.status == 404) {
      // The database was deleted (and maybe created again) since the last fetch.
      deliver(FetchedDatabaseChanges{true});
      {
        std::lock_guard lock(mutex_);
        since_.clear();
        marker_written_ = false;
      }
      deliver_state();
      since.clear();
    } else if (!succeeded(r)) {
      Error error = error_of_response(r, "_local");
      deliver(DidFetchRecordZoneChanges{error});
      return error;
    }
  }
  bool zone_missing = false;
  if (auto error = fetch_pages(*account, since)) {
    if (error->code != kZoneNotFound) {
      deliver(DidFetchRecordZoneChanges{*error});
      return error;
    }
    // No database: nothing to fetch. One that existed at the last fetch was deleted.
    zone_missing = true;
    if (!since.empty()) {
      deliver(FetchedDatabaseChanges{true});
      {
        std::lock_guard lock(mutex_);
        since_.clear();
        marker_written_ = false;
      }
      deliver_state();
    }
  }
  bool write_marker = false;
  {
    std::lock_guard lock(mutex_);
    write_marker = !marker_written_ && !zone_missing;
  }
  if (write_marker) {
    const HttpResponse r = request(*account, "PUT", marker_url, R"({"purpose":"mirelo device marker"})");
    if (succeeded(r)) {
      {
        std::lock_guard lock(mutex_);
        marker_written_ = true;
      }
      deliver_state();
    }
  }
  deliver(DidFetchRecordZoneChanges{});
  deliver(DidFetchChanges{});
  return std::nullopt;
}

std::optional<Error> Engine::fetch_pages(const Login& account, std::string since) {
  while (true) {
    const std::string url = account.db + "/_changes?include_docs=true&conflicts=true&limit=" +
                            std::to_string(options_.page_size) +
                            "&since=" + percent_encode(since.empty() ? "0" : since);
    const HttpResponse r = request(account, "GET", url);
    if (!succeeded(r)) return error_of_response(r, "_changes");
    auto page = read_changes_page(r.body);
    if (!page) return unreadable_answer("_changes");
    FetchedRecordZoneChanges changes;
    for (auto& row : page->rows) {
      if (row.deleted) {
        changes.deletions.push_back(row.id);
        continue;
      }
      if (!row.record) continue;
      changes.modifications.push_back(std::move(*row.record));
      // Losing revisions go to the owner too, so the record clocks decide between them.
      for (const auto& rev : row.conflicts) {
        const HttpResponse c = request(
            account, "GET", account.db + "/" + percent_encode(row.id) + "?rev=" + percent_encode(rev));
        if (!succeeded(c)) return error_of_response(c, "a conflicting revision");
        const Json doc = platform::parse_outside_json<Json>(c.body);
        if (!doc.is_object()) return unreadable_answer("a conflicting revision");
        Record losing = record_of_document(doc);
        losing.name = row.id;
        changes.modifications.push_back(std::move(losing));
      }
    }
    if ((!changes.modifications.empty() || !changes.deletions.empty()) && !deliver(changes)) {
      return Error{kInternalError, "The fetched changes could not be stored", {}};
    }
    {
      std::lock_guard lock(mutex_);
      since_ = page->last_seq;
    }
    deliver_state();
    if (page->raw_rows < options_.page_size || page->last_seq == since) return std::nullopt;
    since = page->last_seq;
  }
}

std::optional<Error> Engine::save_zone(const Login& account) {
  const HttpResponse head = request(account, "HEAD", account.db);
  if (head.ok() && head.status == 200) return std::nullopt;
  if (!head.ok() || head.status != 404) return error_of_response(head, "the database");
  const HttpResponse put = request(account, "PUT", account.db);
  if (put.ok() && (put.status == 201 || put.status == 202 || put.status == 412)) return std::nullopt;
  Error error = error_of_response(put, "creating the database");
  // Creating a database needs more rights than using one: a refusal is not a sign-out.
  if (error.code == kNotAuthenticated) error.code = kPermissionFailure;
  return error;
}

std::optional<Error> Engine::do_send() {
  const auto account = login();
  if (!account) return not_signed_in();
  bool zone = false;
  {
    std::lock_guard lock(mutex_);
    zone = zone_pending_;
  }
  if (zone) {
    auto error = save_zone(*account);
    if (error && is_transient(error->code)) {
      std::lock_guard lock(mutex_);
      backoff_ = std::min(options_.max_backoff, std::max(std::chrono::milliseconds(1000), backoff_ * 2));
      schedule_send_locked(backoff_);
      return error;
    }
    {
      std::lock_guard lock(mutex_);
      zone_pending_ = false;
    }
    deliver(SentDatabaseChanges{!error, error});
    if (error) return error;
  }
  bool any_failed = false;
  // Saves offered again by this send's own reports get further passes, a bounded number.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<std::pair<std::string, std::uint64_t>> names;
    {
      std::lock_guard lock(mutex_);
      names.reserve(pending_order_.size());
      for (const auto& [seq, name] : pending_order_) names.emplace_back(name, seq);
    }
    if (names.empty()) break;
    // Several batches make one report, so the owner rewrites its files once for all of them.
    SentRecordZoneChanges report;
    std::vector<std::string> unanswered;
    std::size_t batches = 0;
    auto flush = [&] {
      if (!report.saved.empty() || !report.failed.empty()) deliver(report);
      if (!unanswered.empty()) add_pending_saves(unanswered);
      report = {};
      unanswered.clear();
      batches = 0;
    };
    for (std::size_t i = 0; i < names.size(); i += options_.batch_size) {
      const auto end =
          names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), i + options_.batch_size));
      std::vector<std::pair<std::string, std::uint64_t>> batch(names.begin() + static_cast<std::ptrdiff_t>(i),
                                                               end);
      if (auto error = send_batch(*account, batch, report, unanswered, any_failed)) {
        flush();
        std::lock_guard lock(mutex_);
        backoff_ = std::min(options_.max_backoff, std::max(std::chrono::milliseconds(1000), backoff_ * 2));
        schedule_send_locked(backoff_);
        return error;
      }
      if (++batches >= options_.batches_per_report) flush();
    }
    flush();
  }
  {
    std::lock_guard lock(mutex_);
    backoff_ = std::chrono::milliseconds(0);
  }
  if (any_failed) return Error{kPartialFailure, "Some records were not saved", {}};
  return std::nullopt;
}

Error Engine::fetch_server_version(const Login& account, const std::string& name) {
  const HttpResponse r = request(account, "GET", account.db + "/" + percent_encode(name));
  if (r.ok() && r.status == 404) {
    return Error{kUnknownItem, "The record " + name + " is no longer on the server", {}};
  }
  if (!succeeded(r)) return error_of_response(r, "the conflicting record");
  const Json doc = platform::parse_outside_json<Json>(r.body);
  if (!doc.is_object()) return unreadable_answer("the conflicting record");
  Record server = record_of_document(doc);
  server.name = name;
  return Error{kServerRecordChanged, "The server holds another version of " + name, {std::move(server)}};
}

std::optional<Error> Engine::send_batch(const Login& account,
                                        const std::vector<std::pair<std::string, std::uint64_t>>& batch,
                                        SentRecordZoneChanges& report, std::vector<std::string>& unanswered,
                                        bool& any_failed) {
  std::vector<Record> records;
  std::vector<std::uint64_t> seqs;
  std::string body = R"({"docs":[)";
  for (const auto& [name, seq] : batch) {
    auto record = delegate_.record_to_save(name, *this);
    if (!record) continue;
    if (!records.empty()) body += ',';
    body += document_of_record(*record).dump(-1, ' ', false, Json::error_handler_t::replace);
    records.push_back(std::move(*record));
    seqs.push_back(seq);
  }
  body += "]}";
  if (records.empty()) return std::nullopt;
  auto settle = [&] {
    // Saves added again while the batch was under way stay pending.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto it = pending_.find(records[i].name);
      if (it != pending_.end() && it->second == seqs[i]) {
        pending_order_.erase(it->second);
        pending_.erase(it);
      }
    }
  };
  const HttpResponse r = request(account, "POST", account.db + "/_bulk_docs", std::move(body));
  if (!r.ok() || !(r.status == 200 || r.status == 201 || r.status == 202 || r.status == 417)) {
    Error error = error_of_response(r, "_bulk_docs");
    if (is_transient(error.code)) return error;
    for (const auto& record : records) report.failed.push_back({record.name, error});
    any_failed = true;
    settle();
    return std::nullopt;
  }
  auto results = read_save_results(r.body);
  if (!results) return unreadable_answer("_bulk_docs");
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < records.size(); ++i) index.emplace(records[i].name, i);
  std::unordered_set<std::string> answered;
  for (const auto& result : *results) {
    auto it = index.find(result.id);
    if (it == index.end() || !answered.insert(result.id).second) continue;
    const Record& sent = records[it->second];
    if (!result.rev.empty() && result.error.empty()) {
      Record saved = sent;
      saved.rev = result.rev;
      report.saved.push_back(std::move(saved));
    } else if (result.error == "conflict") {
      report.failed.push_back({sent.name, fetch_server_version(account, sent.name)});
      any_failed = true;
    } else {
      report.failed.push_back({sent.name, Error{code_of_save_error(result.error),
                                                "Saving " + sent.name + ": " + result.error +
                                                    (result.reason.empty() ? "" : " (" + result.reason + ")"),
                                                {}}});
      any_failed = true;
    }
  }
  settle();
  // A record the server did not mention is offered again.
  for (const auto& record : records) {
    if (answered.count(record.name) == 0) unanswered.push_back(record.name);
  }
  return std::nullopt;
}

void Engine::run_long_poll() {
  std::chrono::milliseconds backoff{0};
  while (true) {
    std::optional<Login> account;
    std::string since;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      if (backoff.count() > 0 && wake_.wait_for(lock, backoff, [this] { return stopping_; })) return;
      if (current_) {
        account =
            Login{database_url(current_->server, current_->database), current_->user, current_->password};
      }
      since = since_.empty() ? "0" : since_;
      if (!account) {
        backoff = std::chrono::milliseconds(2000);
        continue;
      }
    }
    const std::string url = account->db + "/_changes?feed=longpoll&limit=1&timeout=" +
                            std::to_string(options_.long_poll.count()) + "&since=" + percent_encode(since);
    const HttpResponse r = request(*account, "GET", url, {},
                                   options_.long_poll + options_.connect_timeout + std::chrono::seconds(5));
    if (cancel_) return;
    auto page = succeeded(r) ? read_changes_page(r.body) : std::nullopt;
    if (!page) {
      // A database that another device has yet to create is asked for again soon.
      const auto most = std::min(options_.max_backoff, std::chrono::milliseconds(10000));
      backoff = std::min(most, std::max(std::chrono::milliseconds(1000), backoff * 2));
      continue;
    }
    backoff = std::chrono::milliseconds(0);
    // A failed fetch waits like a failed poll, so a broken server is not asked in a tight loop.
    if (page->raw_rows > 0 && fetch_changes()) backoff = std::chrono::milliseconds(2000);
  }
}

}  // namespace mirelo::cloud
