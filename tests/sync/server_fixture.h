/*
 * Starts a server and makes a temporary folder for each test, then builds sync cores whose account
 * file and data sit in a subfolder named by `who`. Cores built in turn with the same `who` share
 * that subfolder, so dropping one and building another acts as a restart. Cores from core and
 * core_with leave the timing to the test, which calls send_now and fetch_now. http and document
 * reach the server directly, past the engine, to change or check what it holds.
 */
#pragma once
// Sync cores on a scratch folder each, against one loopback server per test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bridge/sync_core.h"
#include "platform/cloud/http.h"
#include "tests/sync/sync_server.h"

namespace mirelo::bridge::sync {

inline SyncItem item(const std::string& name, std::int64_t at, const std::string& by,
                     const std::string& payload = "{}") {
  // The second field is the name up to the first colon: "task:t3" gives "task", and a name without
  // a colon is used whole.
  return SyncItem{name, name.substr(0, name.find(':')), payload, at, by};
}

// Waits up to `seconds` for `done`; the engine's own threads do the work meanwhile.
template <typename F>
bool eventually(F done, int seconds = 15) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // This last check counts a change that came during the final sleep, after 15 * 20 = 300 failed
  // checks by default.
  return done();
}

class SyncAgainstServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "the test server did not start (run scripts/deps.sh)";
    char pattern[] = "/tmp/mirelo-sync-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write_account(const std::string& who, const std::string& password = "",
                     const std::string& db = "mirelo") {
    std::filesystem::create_directories(root_ / who);
    const std::filesystem::path file = root_ / who / "sync-account.json";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // chmod.
    std::ofstream(file)
        << Json{{"server", server_.url()}, {"database", db}, {"user", "ann"}, {"password", password}}.dump();
    chmod(file.c_str(), 0600);
  }

  // A core whose engine does nothing by itself: the test fetches and sends.
  std::unique_ptr<SyncCore> core(const std::string& who, const std::string& password = "",
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    // An account file already there is kept, so a test can plant its own first; `password` then
    // has no effect.
    if (!std::filesystem::exists(root_ / who / "sync-account.json")) write_account(who, password);
    return core_with(who, [&](cloud::Engine::Options& options) { options.request_timeout = timeout; });
  }

  // The same, with the options changed by `adjust` first.
  std::unique_ptr<SyncCore> core_with(const std::string& who,
                                      const std::function<void(cloud::Engine::Options&)>& adjust) {
    cloud::Engine::Options options;
    options.account_file = root_ / who / "sync-account.json";
    options.long_poll = std::chrono::milliseconds(0);
    options.watch_account = false;
    options.fetch_at_start = false;
    options.send_delay = std::chrono::hours(1);
    options.request_timeout = std::chrono::milliseconds(5000);
    // Small pages let few documents cross page borders: seven need 3 + 3 + 1.
    options.page_size = 3;
    options.max_answer = 1u << 20;
    adjust(options);
    if (!std::filesystem::exists(options.account_file)) write_account(who);
    return std::make_unique<SyncCore>(root_ / who / "MireloSync", options);
  }

  cloud::HttpResponse http(const std::string& method, const std::string& path, std::string body = {}) const {
    cloud::HttpRequest r;
    r.method = method;
    r.url = server_.url() + path;
    r.body = std::move(body);
    return cloud::http_send(r);
  }

  Json document(const std::string& encoded_id) const {
    // The id goes into the path as given, so "task:t3" must come as "task%3At3"; a status other
    // than 200 gives null.
    auto r = http("GET", "/mirelo/" + encoded_id);
    return r.status == 200 ? Json::parse(r.body) : Json(nullptr);
  }

  test::SyncServer server_;
  std::filesystem::path root_;
};

}  // namespace mirelo::bridge::sync
