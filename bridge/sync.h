#pragma once
// The sync bridge's helpers, open to the tests: the occurrences whose notifications a remote
// change silences at once, the account file as the status names it, and the background fetch.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sync_item.h"

namespace mirelo::bridge::sync {

// The ids of occurrences completed, snoozed, skipped, archived or silenced (and of deleted
// occurrences) among the arriving items.
std::set<std::string> occurrences_to_silence(const std::vector<SyncItem>& items);

// The account file as it is now, for the status line: "missing", "ok", or what keeps it from
// being used ("notFile", "owner", "mode", "unreadable", "malformed", "server", "http",
// "database"). The status report reads it afresh each time, so a file set up, mended or broken
// since shows at the next poll.
std::string account_report(const std::filesystem::path& file);

// The backstop's fetch: nothing but an account check unless started and signed in; then a
// fetch, and a send when records are pending. Blocks the calling thread.
void fetch_in_background(const std::string& reason);

// The backstop: on a thread and main context of its own, fetches ("timer") every interval and
// when the login manager announces the end of a sleep ("wake": PrepareForSleep with false, from
// the owner of org.freedesktop.login1 only), one fetch at a time. The process keeps one for its
// whole life; the tests make their own on a private bus.
class Backstop {
 public:
  struct Options {
    std::chrono::milliseconds interval = std::chrono::seconds(60);
    // Empty: the system bus.
    std::string bus_address;
    std::function<void(const std::string& reason)> fetch = &fetch_in_background;
  };

  explicit Backstop(Options options);
  Backstop(const Backstop&) = delete;
  Backstop& operator=(const Backstop&) = delete;
  // Stops the loop and waits for a fetch under way (each request is bounded).
  ~Backstop();

  // The loop's context and options, shared with its thread.
  struct Loop;

 private:
  std::shared_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace mirelo::bridge::sync
