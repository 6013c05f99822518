// The sync core driving the engine against a CouchDB-compatible server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "bridge/sync_core.h"
#include "platform/cloud/http.h"
#include "tests/sync/server_fixture.h"

namespace mirelo::bridge::sync {
namespace {

namespace fs = std::filesystem;
using test::SyncServer;

// Follows one token through its life: a first fetch that spans pages, a second that brings just
// the later change, and a restart that resumes from the saved position.
TEST_F(SyncAgainstServer, FirstUploadThenIncrementalFetchInPages) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  std::vector<SyncItem> items;
  items.reserve(7);
  for (int i = 0; i < 7; ++i) items.push_back(item("task:t" + std::to_string(i), 100 + i, "dev-a"));
  a->enqueue(items);
  EXPECT_EQ(a->send_now(), std::nullopt);
  EXPECT_EQ(a->status().pending, 0u);
  // Item i has the clock 100 + i, so t3 must be stored with 103.
  EXPECT_EQ(document("task%3At3")["updatedAt"], 103);

  std::vector<SyncItem> remote;
  // The hook appends, so the comparison below holds whether the engine reports page by page or all
  // at once.
  b->set_on_remote_changes(
      [&](const std::vector<SyncItem>& got) { remote.insert(remote.end(), got.begin(), got.end()); });
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_EQ(b->peek_inbox().size(), 7u);  // three pages of three
  EXPECT_EQ(remote, b->peek_inbox());
  EXPECT_TRUE(b->status().last_sync_at.has_value());

  // The same name with a later clock is a new version. The inbox adds it behind the unacknowledged
  // old one instead of replacing that, hence 7 + 1 = 8 entries with this one last.
  a->enqueue({item("task:t0", 200, "dev-a")});
  EXPECT_EQ(a->send_now(), std::nullopt);
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  ASSERT_EQ(b->peek_inbox().size(), 8u);
  EXPECT_EQ(b->peek_inbox().back(), item("task:t0", 200, "dev-a"));

  // Own versions never enter the inbox.
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_TRUE(a->peek_inbox().empty());

  // The token survives a restart: a new core of b fetches nothing again.
  b.reset();
  auto b2 = core("b");
  ASSERT_TRUE(b2->start("dev-b"));
  // Entries kept from before the restart are acknowledged first, so anything found after the fetch
  // could only have been fetched again.
  b2->ack_inbox(b2->peek_inbox());
  EXPECT_EQ(b2->fetch_now(), std::nullopt);
  EXPECT_TRUE(b2->peek_inbox().empty());
}

// The larger clock wins whichever side holds it. For task:x the server has 10, b brings 20 and
// replaces it, then a brings 15 and loses to the 20.
TEST_F(SyncAgainstServer, ConflictsBothWaysAndConvergence) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  a->enqueue({item("task:x", 10, "dev-a")});
  // This must succeed before b sends, or b would find no document to conflict with.
  ASSERT_EQ(a->send_now(), std::nullopt);
  // b's version is newer: the 409 carries a's older version, so b saves over it.
  b->enqueue({item("task:x", 20, "dev-b"), item("task:y", 5, "dev-b")});
  b->send_now();  // answers the partial failure that the conflict was
  // Nothing is pending after a single send_now, so the conflict on task:x was settled within that
  // call and not left for a later one.
  EXPECT_EQ(b->status().pending, 0u);
  EXPECT_EQ(document("task%3Ax")["updatedBy"], "dev-b");

  // a's next version is older than the server's: the server wins, a's pending item goes and
  // the server's version reaches a's inbox and hook at once.
  std::vector<SyncItem> hooked;
  // This hook assigns instead of appending, so `hooked` holds what the latest call delivered.
  a->set_on_remote_changes([&](const std::vector<SyncItem>& got) { hooked = got; });
  a->enqueue({item("task:x", 15, "dev-a")});
  a->send_now();
  EXPECT_EQ(a->status().pending, 0u);
  EXPECT_EQ(hooked, std::vector<SyncItem>{item("task:x", 20, "dev-b")});
  EXPECT_EQ(document("task%3Ax")["updatedAt"], 20);

  // Both converge on the server's versions.
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  const auto inbox = a->peek_inbox();
  // The inbox already has task:x from the lost conflict, so task:y is searched for rather than
  // expected at a fixed place.
  EXPECT_NE(std::find(inbox.begin(), inbox.end(), item("task:y", 5, "dev-b")), inbox.end());
  // Either outcome passes: an empty inbox, or one whose first entry is a version written by dev-a.
  EXPECT_TRUE(b->peek_inbox().empty() || b->peek_inbox().front().updated_by == "dev-a");
}

// The engine has saved this record before, so it goes on from a revision that the deletion made
// stale. The next version must still create the document again instead of staying pending.
TEST_F(SyncAgainstServer, RecordDeletedOnServerIsSavedAnew) {
  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  a->enqueue({item("occurrence:o1", 10, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  // A CouchDB delete must name the current revision, so it is read from the stored document first.
  const std::string rev = document("occurrence%3Ao1")["_rev"];
  ASSERT_EQ(http("DELETE", "/mirelo/occurrence%3Ao1?rev=" + rev).status, 200);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  // A deletion seen by the fetch adds no entry to the inbox.
  EXPECT_TRUE(a->peek_inbox().empty());
  a->enqueue({item("occurrence:o1", 11, "dev-a")});
  // The answer is left unchecked here; what counts is that the outbox empties and the server ends
  // up with clock 11.
  a->send_now();
  EXPECT_EQ(a->status().pending, 0u);
  EXPECT_EQ(document("occurrence%3Ao1")["updatedAt"], 11);
}

// Covers a database replaced by an empty one of the same name, then one that is simply gone. In
// both cases the pending records must arrive by themselves, while those already sent and lost need
// a full upload from outside the core.
TEST_F(SyncAgainstServer, DatabaseDeletedOrRecreatedOffersZoneAndOutboxAgain) {
  auto a = core("a");
  int announced = 0;
  a->set_on_full_upload_needed([&] { ++announced; });
  ASSERT_TRUE(a->start("dev-a"));
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  ASSERT_EQ(a->fetch_now(), std::nullopt);  // leaves the device marker
  // A record still pending when the database goes.
  server_.arm("_bulk_docs", "status", 503, 1);
  // The fault armed above answers a single request with 503, so this send fails and task:b stays
  // in the outbox.
  a->enqueue({item("task:b", 2, "dev-a")});
  EXPECT_NE(a->send_now(), std::nullopt);
  ASSERT_EQ(http("DELETE", "/mirelo").status, 200);
  ASSERT_EQ(http("PUT", "/mirelo").status, 201);  // created again: only the marker tells
  // Nothing has contacted the server since the swap, so the core cannot know of it yet.
  EXPECT_EQ(a->status().full_upload_needed, std::nullopt);
  // This fetch meets the new database without its marker, which raises the need for a full upload;
  // the send after it then delivers task:b.
  a->fetch_now();
  EXPECT_EQ(a->send_now(), std::nullopt);
  EXPECT_EQ(document("task%3Ab")["updatedAt"], 2);
  EXPECT_EQ(a->status().pending, 0u);
  // task:a went with the database and only the web side still holds it: the need for a full
  // upload is announced and outlasts the sends and a restart, until the web side answers it.
  EXPECT_EQ(announced, 1);
  // The value identifies this particular need, so it is kept to compare after the restart and to
  // answer with later.
  const auto first = a->status().full_upload_needed;
  ASSERT_TRUE(first);
  a.reset();
  a = core("a");
  EXPECT_EQ(a->status().full_upload_needed, first);

  ASSERT_TRUE(a->start("dev-a"));
  // This time the database is not created again, so the send below has to do that before it can
  // store task:c.
  ASSERT_EQ(http("DELETE", "/mirelo").status, 200);
  a->enqueue({item("task:c", 3, "dev-a")});
  EXPECT_EQ(a->fetch_now(), std::nullopt);  // the zone is gone: nothing to fetch
  EXPECT_EQ(a->send_now(), std::nullopt);   // zone saved again, then the record
  EXPECT_EQ(document("task%3Ac")["updatedAt"], 3);
  // A second deletion before the first was answered: the older answer ends nothing.
  const auto second = a->status().full_upload_needed;
  ASSERT_TRUE(second);
  // A later loss gets a larger value, which is how an answer to the earlier one is told apart and
  // refused.
  EXPECT_GT(*second, *first);
  EXPECT_FALSE(a->full_upload_done(*first));
  EXPECT_TRUE(a->full_upload_done(*second));
  EXPECT_EQ(a->status().full_upload_needed, std::nullopt);
  a.reset();
  // The answer is saved as well: a fresh core on the same folder no longer reports the need.
  EXPECT_EQ(core("a")->status().full_upload_needed, std::nullopt);
}

// Characters with a meaning in a URL must be escaped in document ids. Unescaped, the slashes would
// split the first name into path segments, and "?" and "#" would cut the second one short.
TEST_F(SyncAgainstServer, RecordNamesWithSlashesAndDotsStayOneDocument) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  a->enqueue({item("task:../x/y", 1, "dev-a"), item("task:a?b#c", 2, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  EXPECT_EQ(document("task%3A..%2Fx%2Fy")["updatedAt"], 1);
  ASSERT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_EQ(b->peek_inbox().size(), 2u);
}

// A refused login and a forbidden write differ: the first ends the signed-in state, the second is
// an error of one record. In both cases the item stays pending.
TEST_F(SyncAgainstServer, LoginRefusedSignsOutButForbiddenDoesNot) {
  SyncServer guarded_server("ann:secret");
  ASSERT_TRUE(guarded_server.running());
  fs::create_directories(root_ / "w");
  // The file is written by hand because write_account would point it at server_; core then finds
  // it and leaves it alone.
  const fs::path file = root_ / "w" / "sync-account.json";
  std::ofstream(file) << Json{
      {"server", guarded_server.url()},
      {"database", "mirelo"},
      {"user", "ann"},
      {"password", "wrong"}}.dump();
  chmod(file.c_str(), 0600);
  auto wrong = core("w");
  // start succeeds even with the wrong password, as the refusal shows at the first request that
  // needs the login.
  ASSERT_TRUE(wrong->start("dev-w"));
  wrong->enqueue({item("task:a", 1, "dev-w")});
  EXPECT_NE(wrong->send_now(), std::nullopt);
  EXPECT_FALSE(wrong->status().signed_in);
  EXPECT_NE(wrong->status().last_error->find("9"), std::string::npos);
  EXPECT_EQ(wrong->status().pending, 1u);

  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  server_.arm("_bulk_docs", "status", 403, 1);
  a->enqueue({item("task:a", 2, "dev-a")});
  a->send_now();
  EXPECT_TRUE(a->status().signed_in);
  ASSERT_TRUE(a->status().last_error);
  // The error names the record, so the user can tell which item the server would not take.
  EXPECT_NE(a->status().last_error->find("task:a"), std::string::npos);
  EXPECT_NE(a->status().last_error->find("10"), std::string::npos);
  EXPECT_EQ(a->status().pending, 1u);
}

TEST_F(SyncAgainstServer, AnswerLostMidBatchIsSettledByTheNextSend) {
  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  // curl sends a request again once when a kept connection dies without an answer.
  server_.arm("_bulk_docs", "drop", 0, 2);
  // Both attempts of this send are dropped, since two faults are armed. With one, the repeated
  // request could succeed and the call would report no error.
  a->enqueue({item("task:a", 2, "dev-a"), item("task:b", 2, "dev-a")});
  EXPECT_NE(a->send_now(), std::nullopt);
  EXPECT_EQ(a->status().pending, 2u);
  // The server saved them: the next send meets conflicts with equal clocks and drops both.
  a->send_now();
  EXPECT_EQ(a->status().pending, 0u);
  // Equal clocks mean the server holds this very version, so nothing is delivered as a remote
  // change, unlike the lost conflict on task:x further up.
  EXPECT_TRUE(a->peek_inbox().empty());
  EXPECT_EQ(document("task%3Aa")["updatedAt"], 2);
}

// Each faulty answer must leave the inbox, the outbox and the fetch position as they were, so that
// one good fetch afterwards still brings task:a.
TEST_F(SyncAgainstServer, BadAnswersFailTheFetchAndKeepEverything) {
  auto a = core("a");
  auto b = core("b", "", std::chrono::milliseconds(3000));
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  b->fetch_now();  // after the start's own fetch, so that each fault meets the fetch below
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  // Never sent in this test, so the pending count of 1 shows that a failed fetch leaves the outbox
  // alone.
  b->enqueue({item("task:b", 1, "dev-b")});
  for (const char* mode : {"html", "truncated", "endless", "stall", "drop"}) {
    server_.arm("_changes", mode, 0, 1);
    EXPECT_NE(b->fetch_now(), std::nullopt) << mode;
    EXPECT_TRUE(b->status().last_error.has_value()) << mode;
    EXPECT_TRUE(b->peek_inbox().empty()) << mode;
    EXPECT_EQ(b->status().pending, 1u) << mode;
  }
  // Drops a fault that may still be armed, so the fetch below gets a plain answer.
  server_.clear();
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_EQ(b->peek_inbox(), std::vector<SyncItem>{item("task:a", 1, "dev-a")});
}

TEST_F(SyncAgainstServer, MalformedDocumentsAreSkipped) {
  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  // Written in the name of dev-x while the core is dev-a, so the fetch does not leave it out as an
  // own version.
  a->enqueue({item("task:ok", 1, "dev-x")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  cloud::HttpRequest r;
  r.method = "POST";
  r.url = server_.url() + "/mirelo/_bulk_docs";
  // Posted past the core, which would not produce such documents. The first has a text as its
  // clock and an object as its payload, the second is a design document without the item fields,
  // and the third is well formed but for its clock of 2^54, beyond the 2^53 up to which a double
  // holds every integer.
  r.body =
      R"({"docs":[{"_id":"task:bad","kind":"task","payload":{},"updatedAt":"x"},{"_id":"_design/v","views":{}},
    {"_id":"task:big","kind":"task","payload":"{}","updatedAt":18014398509481984,"updatedBy":"x"}]})";
  ASSERT_EQ(cloud::http_send(r).status, 201);
  // The fetch must also work with no hook set.
  a->set_on_remote_changes(nullptr);
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_EQ(a->peek_inbox(), std::vector<SyncItem>{item("task:ok", 1, "dev-x")});
}

TEST_F(SyncAgainstServer, OutboxThatCannotBeWrittenRefusesTheEnqueue) {
  auto a = core("a");
  ASSERT_TRUE(a->start("dev-a"));
  // A directory with the name of the temporary file makes the write fail, even for root, whom
  // permission bits would not stop.
  fs::create_directories(root_ / "a" / "MireloSync" / "outbox.json.tmp");
  EXPECT_THROW(a->enqueue({item("task:a", 1, "dev-a")}), SyncError);
  // The refused item is not kept in memory either, so the count agrees with what the caller was
  // told.
  EXPECT_EQ(a->status().pending, 0u);
}

// The inbox must be on disk before the fetch position moves on. In the other order a failed write
// would lose task:a for b, since later fetches would start behind it.
TEST_F(SyncAgainstServer, InboxThatCannotBeWrittenKeepsTheTokenBack) {
  auto a = core("a");
  auto b = core("b");
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  b->fetch_now();
  a->enqueue({item("task:a", 1, "dev-a")});
  ASSERT_EQ(a->send_now(), std::nullopt);
  const fs::path blocker = root_ / "b" / "MireloSync" / "inbox.json.tmp";
  fs::create_directories(blocker);
  EXPECT_NE(b->fetch_now(), std::nullopt);
  EXPECT_TRUE(b->peek_inbox().empty());
  fs::remove(blocker);
  EXPECT_EQ(b->fetch_now(), std::nullopt);
  EXPECT_EQ(b->peek_inbox(), std::vector<SyncItem>{item("task:a", 1, "dev-a")});
}

TEST_F(SyncAgainstServer, UndecodableFilesAreSetAsideNotOverwritten) {
  const fs::path dir = root_ / "a" / "MireloSync";
  fs::create_directories(dir);
  // The files are planted before the core is built, because it reads them on construction: the
  // pending count is checked before any start.
  std::ofstream(dir / "outbox.json") << R"({"task:a":)";
  std::ofstream(dir / "inbox.json") << "[1,";
  std::ofstream(dir / "engine-state.json") << R"({"since":"999"})";
  auto a = core("a");
  EXPECT_EQ(a->status().pending, 0u);
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    aside += entry.path().filename().string().find(".broken-") != std::string::npos ? 1 : 0;
  }
  // The outbox and the inbox are cut off and cannot be parsed; the engine state is valid JSON and
  // is not among the two renamed files.
  EXPECT_EQ(aside, 2);
  // The saved token is not used, so a full fetch brings everything again.
  auto b = core("b");
  ASSERT_TRUE(b->start("dev-b"));
  b->enqueue({item("task:z", 1, "dev-b")});
  ASSERT_EQ(b->send_now(), std::nullopt);
  ASSERT_TRUE(a->start("dev-a"));
  EXPECT_EQ(a->fetch_now(), std::nullopt);
  EXPECT_EQ(a->peek_inbox().size(), 1u);
}

TEST_F(SyncAgainstServer, AccountFileRefusedUnlessPrivate) {
  write_account("a");
  // Readable by group and others, which is enough for start to refuse the file.
  chmod((root_ / "a" / "sync-account.json").c_str(), 0644);
  auto a = core("a");
  EXPECT_FALSE(a->start("dev-a"));
  ASSERT_TRUE(a->status().last_error);
  EXPECT_NE(a->status().last_error->find(describe(2)), std::string::npos);
  fs::remove(root_ / "a" / "sync-account.json");
  // A failed start can be repeated on the same core, and the error then tells the new reason: a
  // missing file instead of an open one.
  EXPECT_FALSE(a->start("dev-a"));
  EXPECT_NE(a->status().last_error->find(describe(3)), std::string::npos);
}

}  // namespace
}  // namespace mirelo::bridge::sync

namespace mirelo::bridge::sync {
namespace {

// Cores that work on their own: account watching and the fetch at start keep their defaults, and
// short delays let changes travel within seconds. No account file is written here, so a test
// decides when it appears.
class SyncLive : public SyncAgainstServer {
 protected:
  std::unique_ptr<SyncCore> live_core(const std::string& who) {
    cloud::Engine::Options options;
    options.account_file = root_ / who / "sync-account.json";
    options.long_poll = std::chrono::milliseconds(2000);
    options.send_delay = std::chrono::milliseconds(100);
    options.request_timeout = std::chrono::milliseconds(5000);
    return std::make_unique<SyncCore>(root_ / who / "MireloSync", options);
  }
};

TEST_F(SyncLive, ChangeReachesTheOtherCoreThroughTheLongPoll) {
  write_account("a");
  write_account("b");
  auto a = live_core("a");
  auto b = live_core("b");
  std::mutex mutex;
  std::vector<SyncItem> arrived;
  // The hook runs on a thread of the engine while the test thread reads `arrived`, so both sides
  // take the mutex.
  b->set_on_remote_changes([&](const std::vector<SyncItem>& got) {
    std::lock_guard lock(mutex);
    arrived.insert(arrived.end(), got.begin(), got.end());
  });
  ASSERT_TRUE(a->start("dev-a"));
  ASSERT_TRUE(b->start("dev-b"));
  // b has fetched once (the start fetch leaves a token) before a's change is sent.
  ASSERT_TRUE(eventually([&] { return b->status().last_sync_at.has_value(); }));
  a->enqueue({item("task:live", 1, "dev-a")});  // sent by the engine itself shortly after
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return arrived == std::vector<SyncItem>{item("task:live", 1, "dev-a")};
  }));
  EXPECT_EQ(a->status().pending, 0u);
}

TEST_F(SyncLive, AccountFileAppearingSignsInAndGoingSignsOut) {
  fs::create_directories(root_ / "a");
  auto a = live_core("a");
  // Without an account file start fails, yet the core goes on watching: the sign-in below happens
  // without a second start.
  EXPECT_FALSE(a->start("dev-a"));
  write_account("a");
  EXPECT_TRUE(eventually([&] { return a->status().signed_in; }));
  fs::remove(root_ / "a" / "sync-account.json");
  EXPECT_TRUE(eventually([&] { return !a->status().signed_in; }));
  EXPECT_EQ(a->status().last_error, sync_l("已退出同步服务器", "Signed out of the sync server"));
}

}  // namespace
}  // namespace mirelo::bridge::sync
