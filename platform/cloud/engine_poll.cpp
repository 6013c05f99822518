// The long poll: one request that the server holds until a change arrives or its time-out ends,
// then a fetch when there was a change. A poll that fails, that comes back early without a
// change, or whose fetch brings nothing new waits with a growing wait before the next one, so a
// server or proxy that answers at once is not asked in a tight loop; every few such rounds a
// plain fetch runs, which records its error in the status when the server is really failing.

#include "platform/cloud/couch.h"
#include "platform/cloud/engine.h"
#include "platform/cloud/url.h"

namespace mirelo::cloud {
namespace {

using Clock = std::chrono::steady_clock;

bool succeeded(const HttpResponse& r) { return r.ok() && r.status >= 200 && r.status < 300; }

}  // namespace

std::chrono::milliseconds Engine::long_poll_failed(Backoff& backoff) {
  const auto wait = backoff.fail();
  constexpr int kRoundsBeforeFetch = 3;
  if (backoff.failures() % kRoundsBeforeFetch == 0) post([this] { (void)do_fetch(); });
  return wait;
}

void Engine::run_long_poll() {
  Backoff backoff(options_.min_backoff, options_.max_backoff);
  std::chrono::milliseconds wait{0};
  while (true) {
    std::optional<Login> account;
    std::string since;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      if (wait.count() > 0 && wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
      if (current_) {
        account =
            Login{database_url(current_->server, current_->database), current_->user, current_->password};
      }
      since = since_.empty() ? "0" : since_;
      if (!account) {
        wait = std::chrono::milliseconds(2000);
        continue;
      }
    }
    const std::string url = account->db + "/_changes?feed=longpoll&limit=1&timeout=" +
                            std::to_string(options_.long_poll.count()) + "&since=" + percent_encode(since);
    const auto started = Clock::now();
    const HttpResponse r = request(*account, "GET", url, {},
                                   options_.long_poll + options_.connect_timeout + std::chrono::seconds(5));
    if (cancel_) return;
    const bool held = Clock::now() - started >= options_.long_poll;
    if (r.transport == HttpResponse::Transport::Timeout && held) {
      // A server that holds the poll past the time asked for (some never end an idle one) is
      // waiting as it should; the next poll starts at once.
      backoff.reset();
      wait = std::chrono::milliseconds(0);
      continue;
    }
    auto page = succeeded(r) ? read_changes_page(r.body) : std::nullopt;
    if (!page) {
      wait = long_poll_failed(backoff);
      continue;
    }
    if (page->raw_rows == 0) {
      // The server holds a long poll until its time-out; an empty answer well before it means a
      // server or proxy that does not wait.
      if (Clock::now() - started < options_.long_poll / 2) {
        wait = long_poll_failed(backoff);
      } else {
        backoff.reset();
        wait = std::chrono::milliseconds(0);
      }
      continue;
    }
    std::string before;
    {
      std::lock_guard lock(mutex_);
      before = since_;
    }
    const bool fetched = !fetch_changes();
    bool moved = false;
    {
      std::lock_guard lock(mutex_);
      moved = since_ != before;
    }
    // A change that the fetch did not find (the token stayed) is a poll that answered for nothing.
    if (fetched && moved) {
      backoff.reset();
      wait = std::chrono::milliseconds(0);
    } else {
      wait = long_poll_failed(backoff);
    }
  }
}

}  // namespace mirelo::cloud
