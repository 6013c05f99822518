/*
 * Runs the engine's job queue and keeps its pending saves, account and saved state. Public calls
 * from any thread either change that state under mutex_ or post a job; one worker runs the jobs in
 * order and starts an automatic send only when the queue is empty and the send is due. An account
 * change passes through detect_account_change, which resets the state, and then announce, which
 * tells the owner and fetches.
 */
#include "platform/cloud/engine.h"

#include <future>
#include <random>

#include "platform/cloud/account_watch.h"
#include "platform/cloud/url.h"

namespace mirelo::cloud {
namespace {

using Clock = std::chrono::steady_clock;

// Each digit carries 4 random bits, 128 in all; the constructor takes any saved marker of another
// length than 32 as unusable.
std::string new_marker() {
  std::random_device random;
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += kHex[random() % 16];
  return out;
}

}  // namespace

Engine::Engine(Options options, Delegate& delegate)
    : options_(std::move(options)),
      delegate_(delegate),
      send_backoff_(options_.min_backoff, options_.max_backoff) {
  // Each entry is checked by type, and a missing or damaged one leaves its member at the default;
  // an unreadable "since", for instance, means an empty token. The keys must match those in
  // serialization_locked.
  const Json& s = options_.state;
  if (s.is_object()) {
    if (auto it = s.find("since"); it != s.end() && it->is_string()) since_ = it->get<std::string>();
    if (auto it = s.find("account"); it != s.end() && it->is_object()) account_ = *it;
    if (auto it = s.find("marker"); it != s.end() && it->is_string()) marker_ = it->get<std::string>();
    if (auto it = s.find("markerWritten"); it != s.end() && it->is_boolean()) {
      marker_written_ = it->get<bool>();
    }
    if (auto it = s.find("losing"); it != s.end() && it->is_object()) {
      for (auto doc = it->begin(); doc != it->end(); ++doc) {
        if (!doc->is_array()) continue;
        for (const auto& rev : *doc) {
          if (rev.is_string()) losing_[doc.key()].push_back(rev.get<std::string>());
        }
      }
    }
    if (auto it = s.find("recheck"); it != s.end() && it->is_array()) {
      for (const auto& name : *it) {
        if (name.is_string()) recheck_.insert(name.get<std::string>());
      }
    }
  }
  if (marker_.size() != 32) {
    marker_ = new_marker();
    // The server cannot hold a marker made just now, whatever the saved state said.
    marker_written_ = false;
  }
  worker_ = std::thread([this] { run_worker(); });
  // The account may have changed while the application was closed. It is compared now, before
  // the owner adds its pending changes, and announced from the engine's thread; a change fetches
  // by itself.
  const auto change = detect_account_change();
  // This job may run, and its events reach the delegate, before the constructor returns, so the
  // delegate must be ready before the engine is made.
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

Engine::~Engine() { shutdown(); }

void Engine::shutdown() {
  // The watch goes first, and without the lock: its destructor joins a thread whose callback may
  // be waiting for mutex_ in post. The joinable checks below let the destructor repeat an explicit
  // shutdown. Not to be called from an event handler, which runs on the worker joined here.
  watch_.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Every exchange in flight notices within about a second and answers "cancelled"; the fetch or
  // send that made it then ends, and jobs still queued are dropped.
  cancel_ = true;
  wake_.notify_all();
  if (long_poll_.joinable()) long_poll_.join();
  if (worker_.joinable()) worker_.join();
}

void Engine::post(std::function<void()> job) {
  // After shut-down the job is dropped, outside the lock: its waiter learns that the engine stopped.
  std::function<void()> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      dropped = std::move(job);
    } else {
      jobs_.push_back(std::move(job));
    }
  }
  wake_.notify_all();
}

// Must not be called on the worker, so not from an event handler either: the job would queue
// behind the one that waits for it.
std::optional<Error> Engine::run_and_wait(std::function<std::optional<Error>()> job) {
  auto promise = std::make_shared<std::promise<std::optional<Error>>>();
  auto future = promise->get_future();
  // The job holds the only reference: a job dropped at shut-down breaks the promise, which ends
  // the wait below.
  post([promise = std::move(promise), job = std::move(job)] { promise->set_value(job()); });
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
      // Runs unlocked, because jobs take mutex_ themselves and it is not recursive.
      job();
      lock.lock();
      continue;
    }
    if (send_now) {
      // Cleared before the send, so that a change added while it runs can set a due time of its
      // own.
      send_due_.reset();
      lock.unlock();
      (void)do_send(false);
      lock.lock();
      continue;
    }
    if (send_due_) {
      // Waking proves nothing by itself: it may be a new job, an earlier due time, shut-down or a
      // spurious wake, so the loop looks at everything again.
      wake_.wait_until(lock, *send_due_);
    } else {
      wake_.wait(lock);
    }
  }
  // Jobs left at shut-down are dropped; their waiters learn that the engine stopped.
  auto dropped = std::move(jobs_);
  jobs_.clear();
  // Unlocked before `dropped` is destroyed, so the waiters are released without the mutex held.
  lock.unlock();
}

void Engine::schedule_send_locked(std::chrono::milliseconds delay) {
  auto due = Clock::now() + delay;
  // A send that failed holds the automatic ones back, however many changes come meanwhile.
  if (send_blocked_until_ && *send_blocked_until_ > due) due = *send_blocked_until_;
  // The earlier time wins, so steady changes cannot push a send away: with a delay of 1000 ms,
  // changes at 0 and 600 ms both leave at 1000 ms, not 1600.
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
    // A name added again moves to the end under a new number: adding A, B, A to a new engine
    // leaves B with 2 and A with 3.
    if (auto it = pending_.find(name); it != pending_.end()) pending_order_.erase(it->second);
    const std::uint64_t seq = next_seq_++;
    pending_[name] = seq;
    pending_order_.emplace(seq, name);
  }
  schedule_send_locked(options_.send_delay);
}

// A send already scheduled stays due, even when nothing is left to save.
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

// Reads the file on the caller's thread, so the answer can be ahead of current_ until a posted
// account check has run.
AccountRead::State Engine::account_state() const { return read_account(options_.account_file).state; }

std::optional<Error> Engine::fetch_changes() {
  return run_and_wait([this] { return do_fetch(); });
}

std::optional<Error> Engine::send_changes() {
  return run_and_wait([this] { return do_send(true); });
}

void Engine::check_account() {
  post([this] { do_check_account(); });
}

// Call it without mutex_ held: a handler may add or remove pending saves, which locks it.
bool Engine::deliver(const Event& event) { return delegate_.handle_event(event, *this); }

Json Engine::serialization_locked() const {
  Json losing = Json::object();
  for (const auto& [name, revs] : losing_) losing[name] = revs;
  Json recheck = Json::array();
  for (const auto& name : recheck_) recheck.push_back(name);
  return Json{{"since", since_},   {"account", account_},
              {"marker", marker_}, {"markerWritten", marker_written_},
              {"losing", losing},  {"recheck", recheck}};
}

void Engine::deliver_state() {
  Json state;
  {
    std::lock_guard lock(mutex_);
    state = serialization_locked();
  }
  deliver(StateUpdate{std::move(state)});
}

// All of this describes one database and would mislead in another. marker_ itself stays; only the
// note that it was written goes.
void Engine::forget_database_locked() {
  since_.clear();
  marker_written_ = false;
  losing_.clear();
  recheck_.clear();
  phantom_conflicts_.clear();
}

std::optional<AccountChange::Kind> Engine::detect_account_change() {
  const AccountRead read = read_account(options_.account_file);
  const bool valid = read.state == AccountRead::State::Valid;
  // A refused file counts like a missing one: the identity is null, which signs out an account
  // known before.
  const Json identity = valid ? identity_of(read.account) : Json(nullptr);
  std::lock_guard lock(mutex_);
  // Replaced even when the identity turns out the same, so later requests use the login as just
  // read.
  current_ = valid ? std::optional<Account>(read.account) : std::nullopt;
  if (identity == account_) return std::nullopt;
  AccountChange::Kind change = AccountChange::Kind::SwitchAccounts;
  if (account_.is_null()) {
    change = AccountChange::Kind::SignIn;
  } else if (identity.is_null()) {
    change = AccountChange::Kind::SignOut;
  }
  account_ = identity;
  forget_database_locked();
  // After a sign-in there was no earlier account, so changes queued meanwhile are kept for the new
  // one.
  if (change != AccountChange::Kind::SignIn) {
    // The pending changes belonged to the old account.
    zone_pending_ = false;
    pending_.clear();
    pending_order_.clear();
    send_due_.reset();
  }
  // The failures were counted against the old account, so the new one starts without their delay.
  send_backoff_.reset();
  send_blocked_until_.reset();
  return change;
}

void Engine::announce(AccountChange::Kind change) {
  // The state goes first, so the owner already has the new identity and the emptied token when it
  // handles the change.
  deliver_state();
  deliver(AccountChange{change});
  // Here, on the engine's thread, before any job queued meanwhile: a fetch or send asked for
  // after the change meets a fetch that is over.
  if (change != AccountChange::Kind::SignOut) (void)do_fetch();
}

void Engine::do_check_account() {
  if (auto change = detect_account_change()) announce(*change);
}

// Hands out a copy, so a request can run without the lock while the account changes. Nothing means
// that no valid account was read.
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
  // The flag is a member, which outlives the requests of both engine threads because shutdown
  // joins them.
  r.cancel = &cancel_;
  return http_send(r);
}

}  // namespace mirelo::cloud
