// The sync core and engine against a server that misbehaves the way real servers, proxies and
// flaky networks do: conflicting leaves, answers that come at once or say nothing, 404s that are
// not a deleted database, a token the server cannot serve, a marker that seems gone, a server
// that stops answering. Nothing is lost, no request storm follows, and the status tells the truth.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "tests/sync/server_fixture.h"

namespace mirelo::bridge::sync {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The engine's waits scaled down: its one second is 20 ms here, so a minute of its behaviour
// (long polls, sends, backoff from 1 s up to 5 min) takes 1.2 s of test time.
constexpr int kScale = 50;
constexpr milliseconds kMinute{60000 / kScale};
// Requests a misbehaving server may see from one device in a minute (a healthy idle one sees
// two to three long polls and a fetch).
constexpr int kRequestsPerMinute = 60;

void scaled(cloud::Engine::Options& options) {
  options.long_poll = milliseconds(25000 / kScale);
  options.min_backoff = milliseconds(1000 / kScale);
  options.max_backoff = milliseconds(300000 / kScale);
  options.send_delay = milliseconds(1000 / kScale);
  options.fetch_at_start = true;
  options.request_timeout = milliseconds(3000);
}

// What a device's data file holds: each record at the newest version it received, as the merge
// rules keep it for records that differ by clock. Takes and acknowledges the core's inbox.
void take_inbox(SyncCore& core, std::map<std::string, SyncItem>& store) {
  const auto inbox = core.peek_inbox();
  for (const auto& got : inbox) {
    auto it = store.find(got.record_name);
    if (it == store.end() || at_least_as_new(got, it->second)) store[got.record_name] = got;
  }
  core.ack_inbox(inbox);
}

bool has_item(const std::vector<SyncItem>& items, const SyncItem& wanted) {
  return std::find(items.begin(), items.end(), wanted) != items.end();
}

TEST_F(SyncAgainstServer, ConflictingLeavesEndAsOneHoldingTheNewestVersion) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  std::map<std::string, SyncItem> store_a;
  std::map<std::string, SyncItem> store_b;
  a->enqueue({item("task:x", 10, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  ASSERT_EQ(b->fetch_now(), std::nullopt);
  take_inbox(*b, store_b);
  // Both edit while apart; a's save lands first and b's is made over it.
  a->enqueue({item("task:x", 20, "dev-a")});
  store_a["task:x"] = item("task:x", 20, "dev-a");
  b->enqueue({item("task:x", 30, "dev-b")});
  store_b["task:x"] = item("task:x", 30, "dev-b");
  a->send_now();
  b->send_now();
  // A third device's older edit arrives by replication as a sibling, and its revision wins the
  // server's pick: a client reading only the winner would see old data.
  ASSERT_EQ(http("POST", "/mirelo/_bulk_docs",
                 R"({"new_edits":false,"docs":[{"_id":"task:x","_rev":"9-ffff","kind":"task","payload":"{}",
                     "updatedAt":15,"updatedBy":"dev-c"}]})")
                .status,
            201);
  ASSERT_EQ(document("task%3Ax")["updatedAt"], 15);

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(a->fetch_now(), std::nullopt);
    EXPECT_EQ(b->fetch_now(), std::nullopt);
    take_inbox(*a, store_a);
    take_inbox(*b, store_b);
    a->send_now();
    b->send_now();
  }
  const Json doc = document("task%3Ax?conflicts=true");
  EXPECT_FALSE(doc.contains("_conflicts")) << doc.dump();
  EXPECT_EQ(doc["updatedAt"], 30);
  EXPECT_EQ(doc["updatedBy"], "dev-b");
  EXPECT_EQ(store_a["task:x"], item("task:x", 30, "dev-b"));
  EXPECT_EQ(store_b["task:x"], item("task:x", 30, "dev-b"));
  EXPECT_EQ(a->status().pending, 0u);
  EXPECT_EQ(b->status().pending, 0u);

  // The next edit goes onto the one leaf at once.
  a->enqueue({item("task:x", 40, "dev-a")});
  EXPECT_EQ(a->send_now(), std::nullopt);
  const Json next = document("task%3Ax?conflicts=true");
  EXPECT_FALSE(next.contains("_conflicts")) << next.dump();
  EXPECT_EQ(next["updatedAt"], 40);
}

struct Storm {
  const char* name;
  const char* path;
  const char* mode;
  const char* body;
  int status;
  bool uploads;      // the device has a record to send
  bool shows_error;  // the status names the problem (where sync does not work)
};

const Storm kStorms[] = {
    {"a long poll that answers at once", "GET .*_changes\\?feed=longpoll", "json",
     R"({"results":[],"last_seq":"0"})", 200, false, false},
    {"a changes feed that always answers a row", "GET .*_changes", "json",
     R"({"results":[{"seq":"1","id":"task:ghost","changes":[{"rev":"1-a"}],"doc":{"_id":"task:ghost",
        "_rev":"1-a","kind":"task","payload":"{}","updatedAt":1,"updatedBy":"dev-z"}}],"last_seq":"1"})",
     200, false, false},
    {"_bulk_docs answering an empty list", "POST .*_bulk_docs", "json", "[]", 201, true, true},
    {"a conflict for a document the server does not hold", "POST .*_bulk_docs", "conflict", "", 0, true,
     true},
    {"404 on the changes feed while the database is there", "GET .*_changes", "status", "", 404, false, true},
};

TEST_F(SyncAgainstServer, MisbehavingServerSeesNoRequestStorm) {
  int n = 0;
  for (const Storm& storm : kStorms) {
    SCOPED_TRACE(storm.name);
    const std::string who = "storm" + std::to_string(n++);
    write_account(who, "", who);
    ASSERT_EQ(http("PUT", "/" + who).status, 201);
    server_.arm(storm.path, storm.mode, storm.status, 1000000, storm.body);
    server_.reset_requests();
    auto a = core_with(who, scaled);
    ASSERT_TRUE(a->start("dev-a"));
    if (storm.uploads) a->enqueue({item("task:a", 1, "dev-a")});
    std::this_thread::sleep_for(kMinute);
    EXPECT_LE(server_.requests(), kRequestsPerMinute);
    if (storm.shows_error) {
      EXPECT_TRUE(a->status().last_error.has_value());
    }
    // None of these is a deleted database.
    EXPECT_EQ(a->status().full_upload_needed, std::nullopt);
    a.reset();
    server_.clear();
  }
}

TEST_F(SyncAgainstServer, MissingLosingRevisionIsSkippedAndReadAgainLater) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  ASSERT_EQ(b->fetch_now(), std::nullopt);
  a->enqueue({item("task:x", 10, "dev-a"), item("task:y", 10, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  ASSERT_EQ(http("POST", "/mirelo/_bulk_docs",
                 R"({"new_edits":false,"docs":[{"_id":"task:x","_rev":"1-0000","kind":"task","payload":"{}",
                     "updatedAt":20,"updatedBy":"dev-c"}]})")
                .status,
            201);
  server_.arm("GET /mirelo/task%3Ax\\?rev=", "status", 404, 1);
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_EQ(b->status().full_upload_needed, std::nullopt);
  EXPECT_FALSE(b->status().last_error.has_value());
  EXPECT_TRUE(has_item(b->peek_inbox(), item("task:y", 10, "dev-a")));
  EXPECT_TRUE(has_item(b->peek_inbox(), item("task:x", 10, "dev-a")));
  EXPECT_FALSE(has_item(b->peek_inbox(), item("task:x", 20, "dev-c")));

  EXPECT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_TRUE(has_item(b->peek_inbox(), item("task:x", 20, "dev-c")));
  b->send_now();
  const Json doc = document("task%3Ax?conflicts=true");
  EXPECT_FALSE(doc.contains("_conflicts")) << doc.dump();
  EXPECT_EQ(doc["updatedAt"], 20);
}

struct BadToken {
  const char* name;
  const char* path;
  const char* mode;
  int status;
  const char* body;
};

const BadToken kBadTokens[] = {
    {"a token beyond the database's sequence", "GET /[a-z0-9]+/_changes", "json", 200,
     R"({"results":[],"last_seq":"99999999"})"},
    {"a token the server refuses", "GET /[a-z0-9]+/_changes\\?.*since=[1-9]", "status", 400, ""},
};

TEST_F(SyncAgainstServer, BadTokenNeverStopsIncomingChanges) {
  int n = 0;
  for (const BadToken& bad : kBadTokens) {
    SCOPED_TRACE(bad.name);
    const std::string db = "token" + std::to_string(n++);
    write_account(db + "a", "", db);
    write_account(db + "b", "", db);
    auto a = core(db + "a");
    auto b = core(db + "b");
    ASSERT_TRUE(a->start("dev-a"));
    ASSERT_TRUE(b->start("dev-b"));
    a->enqueue({item("task:1", 1, "dev-a")});
    ASSERT_EQ(a->send_now(), std::nullopt);
    ASSERT_EQ(b->fetch_now(), std::nullopt);
    server_.arm(bad.path, bad.mode, bad.status, 1, bad.body);
    EXPECT_EQ(b->fetch_now(), std::nullopt);
    // Across a restart too.
    b.reset();
    b = core(db + "b");
    ASSERT_TRUE(b->start("dev-b"));
    a->enqueue({item("task:2", 2, "dev-a")});
    ASSERT_EQ(a->send_now(), std::nullopt);
    EXPECT_EQ(b->fetch_now(), std::nullopt);
    EXPECT_TRUE(has_item(b->peek_inbox(), item("task:2", 2, "dev-a")));
    server_.clear();
  }
}

TEST_F(SyncAgainstServer, DeletionIsStillNoticedAfterTheMarkerSeemedGone) {
  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  ASSERT_EQ(a->fetch_now(), std::nullopt);  // leaves the marker
  // One 404 of the marker is a slip, not a deletion.
  server_.arm("GET /mirelo/_local/", "status", 404, 1);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_EQ(a->status().full_upload_needed, std::nullopt);
  // Two in a row are taken for one; the marker, still there, is written again on its revision.
  server_.arm("GET /mirelo/_local/", "status", 404, 2);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  const auto assumed = a->status().full_upload_needed;
  ASSERT_TRUE(assumed);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_EQ(a->status().full_upload_needed, assumed);
  // A real deletion later is noticed all the same.
  ASSERT_EQ(http("DELETE", "/mirelo").status, 200);
  ASSERT_EQ(http("PUT", "/mirelo").status, 201);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  ASSERT_TRUE(a->status().full_upload_needed);
  EXPECT_GT(*a->status().full_upload_needed, *assumed);
}

TEST_F(SyncAgainstServer, ShutdownEndsRequestsWaitingOnAStalledServer) {
  auto a = core_with("a", [](cloud::Engine::Options& options) {
    options.long_poll = milliseconds(25000);
    options.request_timeout = milliseconds(60000);
  });
  ASSERT_TRUE(a->start("dev-a"));
  server_.arm("_changes", "stall", 0, 100);
  std::optional<std::string> failure;
  std::thread fetch([&] { failure = a->fetch_now(); });
  std::this_thread::sleep_for(milliseconds(300));
  const auto asked = Clock::now();
  a->shutdown();
  fetch.join();
  EXPECT_LT(Clock::now() - asked, milliseconds(2000));
  EXPECT_TRUE(failure.has_value());
  // Later calls fail at once instead of waiting for an engine that no longer runs.
  const auto later = Clock::now();
  EXPECT_TRUE(a->fetch_now().has_value());
  EXPECT_TRUE(a->send_now().has_value());
  EXPECT_LT(Clock::now() - later, milliseconds(500));
}

struct Recovery {
  const char* name;
  std::function<void(SyncCore& a, SyncCore& b, const test::SyncServer& server)> fail;
  std::function<void(SyncCore& a, SyncCore& b)> recover;
};

const Recovery kRecoveries[] = {
    {"a fetch error, then a fetch that works",
     [](SyncCore& a, SyncCore&, const test::SyncServer& server) {
       server.arm("GET /[a-z0-9]+/_changes", "status", 503, 1);
       a.fetch_now();
     },
     [](SyncCore& a, SyncCore&) { a.fetch_now(); }},
    {"one refused login, then a fetch that works",
     [](SyncCore& a, SyncCore&, const test::SyncServer& server) {
       server.arm("GET /[a-z0-9]+/_changes", "status", 401, 1);
       a.fetch_now();
       EXPECT_FALSE(a.status().signed_in);
     },
     [](SyncCore& a, SyncCore&) { a.fetch_now(); }},
    {"one refused login on a send, then a fetch that works",
     [](SyncCore& a, SyncCore&, const test::SyncServer& server) {
       server.arm("POST /[a-z0-9]+/_bulk_docs", "status", 401, 1);
       a.enqueue({item("task:r", 1, "dev-a")});
       a.send_now();
       EXPECT_FALSE(a.status().signed_in);
     },
     [](SyncCore& a, SyncCore&) { a.fetch_now(); }},
    {"a send error, then a send that goes through with nothing of its own to save",
     [](SyncCore& a, SyncCore&, const test::SyncServer& server) {
       server.arm("POST /[a-z0-9]+/_bulk_docs", "status", 503, 1);
       a.enqueue({item("task:s", 1, "dev-a")});
       a.send_now();
     },
     [](SyncCore& a, SyncCore& b) {
       // The other device's newer version wins the conflict: a saves nothing, and is done.
       b.enqueue({item("task:s", 2, "dev-b")});
       b.send_now();
       a.send_now();
       EXPECT_EQ(a.status().pending, 0u);
     }},
};

TEST_F(SyncAgainstServer, StatusErrorEndsWhenTheStepWorksAgain) {
  int n = 0;
  for (const Recovery& recovery : kRecoveries) {
    SCOPED_TRACE(recovery.name);
    const std::string db = "status" + std::to_string(n++);
    write_account(db + "a", "", db);
    write_account(db + "b", "", db);
    auto a = core(db + "a");
    auto b = core(db + "b");
    ASSERT_TRUE(a->start("dev-a"));
    ASSERT_TRUE(b->start("dev-b"));
    // Both are idle after these (their first fetch, started by the sign-in, is over).
    ASSERT_EQ(a->fetch_now(), std::nullopt);
    ASSERT_EQ(b->fetch_now(), std::nullopt);
    recovery.fail(*a, *b, server_);
    EXPECT_TRUE(a->status().last_error.has_value());
    recovery.recover(*a, *b);
    EXPECT_EQ(a->status().last_error, std::nullopt);
    EXPECT_TRUE(a->status().signed_in);
    server_.clear();
  }
}

}  // namespace
}  // namespace mirelo::bridge::sync
