// The parts of sync that need no server: URLs, the server's answers, error codes, records.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "bridge/sync_core.h"
#include "bridge/sync_item.h"
#include "platform/cloud/backoff.h"
#include "platform/cloud/couch.h"
#include "platform/cloud/url.h"

namespace mirelo::cloud {
namespace {

// A record name becomes one segment of a request path, so its slashes, question marks and hashes
// must not keep their meaning in a URL. The dots in "../x/y" may stay, because with the slashes
// encoded they no longer form a segment of their own.
TEST(SyncUrl, PercentEncodingKeepsNamesInOneSegment) {
  EXPECT_EQ(percent_encode("task:a1"), "task%3Aa1");
  EXPECT_EQ(percent_encode("task:../x/y"), "task%3A..%2Fx%2Fy");
  EXPECT_EQ(percent_encode("a?b#c d"), "a%3Fb%23c%20d");
  // Encoding goes byte by byte over the UTF-8 text: one character of three bytes becomes three
  // escapes, with upper-case digits.
  EXPECT_EQ(percent_encode("日"), "%E6%97%A5");
  EXPECT_EQ(percent_encode("A-z_0.9~"), "A-z_0.9~");
}

TEST(SyncUrl, DatabaseNames) {
  // A name starts with a lower-case letter, which rules out "_users" and "1abc"; after it come
  // lower-case letters, digits and a few signs, the slash among them. Since "a_b$c(d)+e-f/g" is
  // valid, a name still needs encoding before it goes into a path.
  const std::pair<const char*, bool> cases[] = {
      {"mirelo", true},  {"a_b$c(d)+e-f/g", true}, {"m2", true},   {"", false},   {"Mirelo", false},
      {"_users", false}, {"1abc", false},          {"a b", false}, {"a?", false}, {"../x", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(valid_database_name(name), ok) << name;
  // Each character is allowed here, so it is the length that is refused.
  EXPECT_FALSE(valid_database_name(std::string(239, 'a')));
}

TEST(SyncUrl, PlainHttpOnlyToLoopback) {
  // The whole 127 range counts as loopback, hence 127.1.2.3. "127.0.0.1.example.org" only begins
  // like such an address and is an ordinary host name, so comparing prefixes would let it through.
  // Credentials or a query in the URL are refused even with https.
  const std::pair<const char*, bool> cases[] = {
      {"https://couch.example.org", true},
      {"http://127.0.0.1:5984", true},
      {"http://127.1.2.3/", true},
      {"http://[::1]:5984", true},
      {"http://localhost:5984", true},
      {"http://couch.example.org", false},
      {"http://127.0.0.1.example.org", false},
      {"ftp://127.0.0.1", false},
      {"https://u:p@host", false},
      {"https://host/?x=1", false},
      {"not a url", false},
  };
  // server_url_problem returns the problem, or nothing for a usable URL, hence the negation.
  for (const auto& [url, ok] : cases) EXPECT_EQ(!server_url_problem(url).has_value(), ok) << url;
}

TEST(SyncErrors, WholeRequestFailuresMapToCodes) {
  using T = HttpResponse::Transport;
  struct Case {
    T transport;
    int status;
    int code;
  };
  // With an answer from the server the status decides: 500 and 503 share one code, and 400 falls
  // to the internal error. Without one the status is 0 and the transport decides: a failed connect
  // is told apart from a connection that timed out or was reset.
  const Case cases[] = {
      {T::Ok, 401, kNotAuthenticated},      {T::Ok, 403, kPermissionFailure},
      {T::Ok, 404, kZoneNotFound},          {T::Ok, 413, kLimitExceeded},
      {T::Ok, 429, kRequestRateLimited},    {T::Ok, 500, kServiceUnavailable},
      {T::Ok, 503, kServiceUnavailable},    {T::Ok, 400, kInternalError},
      {T::Connect, 0, kNetworkUnavailable}, {T::Timeout, 0, kNetworkFailure},
      {T::Reset, 0, kNetworkFailure},       {T::TooLarge, 0, kInternalError},
  };
  for (const auto& c : cases) {
    HttpResponse r;
    r.transport = c.transport;
    r.status = c.status;
    // The body is the same in each case, so the code can come only from the transport and the
    // status.
    r.body = R"({"error":"x","reason":"why"})";
    EXPECT_EQ(error_of_response(r, "_changes").code, c.code) << c.status;
  }
  EXPECT_TRUE(is_transient(kNetworkFailure));
  EXPECT_FALSE(is_transient(kNotAuthenticated));
  // These are errors of single documents within an answer that succeeded. Here "unauthorized" is a
  // permission failure, whereas status 401 for a whole request means not authenticated.
  EXPECT_EQ(code_of_save_error("forbidden"), kPermissionFailure);
  EXPECT_EQ(code_of_save_error("unauthorized"), kPermissionFailure);
}

TEST(SyncCouch, ChangesPagesThatDoNotRead) {
  // In turn: a login page in place of JSON, a text cut off midway, results that are not a list, a
  // missing last_seq, a list at the top, and nothing at all. Each is refused as a whole, since a
  // page without both rows and token cannot be used to move on.
  for (const char* body : {"<html><body>login</body></html>", R"({"results":[{"seq":1,"id":"task:a","doc":{)",
                           R"({"results":{}, "last_seq":1})", R"({"results":[]})", R"([1,2])", ""}) {
    EXPECT_FALSE(read_changes_page(body).has_value()) << body;
  }
}

TEST(SyncCouch, ChangesRowsBecomeRecordsDeletionsAndConflicts) {
  const auto page = read_changes_page(R"({"results":[
    {"seq":"3-x","id":"task:a","changes":[{"rev":"2-b"}],"doc":{"_id":"task:a","_rev":"2-b","kind":"task","payload":"{}","updatedAt":5,"updatedBy":"d","_conflicts":["2-a"]}},
    {"seq":"4-x","id":"task:b","deleted":true,"changes":[{"rev":"3-c"}],"doc":{"_id":"task:b","_rev":"3-c","_deleted":true}},
    {"seq":"5-x","id":"_design/v","doc":{"_id":"_design/v","_rev":"1-d","views":{}}},
    {"seq":"6-x","id":7},
    "junk"
  ],"last_seq":"6-x"})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->last_seq, "6-x");
  // raw_rows counts what the server sent, rows what could be read: the row with the numeric id and
  // the "junk" entry are in the 5 but not in the 3.
  EXPECT_EQ(page->raw_rows, 5u);
  // ASSERT and not EXPECT, because the checks below index into rows.
  ASSERT_EQ(page->rows.size(), 3u);
  EXPECT_EQ(page->rows[0].record->rev, "2-b");
  // Keys starting with an underscore belong to the server and do not reach the fields; the
  // revision and the conflicts are handed over beside them.
  EXPECT_EQ(page->rows[0].record->fields.dump(),
            R"({"kind":"task","payload":"{}","updatedAt":5,"updatedBy":"d"})");
  EXPECT_EQ(page->rows[0].conflicts, std::vector<std::string>{"2-a"});
  EXPECT_TRUE(page->rows[1].deleted);
  // A design document is not dropped here but gets a type of its own, by which item_from later
  // refuses it.
  EXPECT_EQ(page->rows[2].record->type, "design");
  // PouchDB numbers its sequence; the token is kept as text either way.
  EXPECT_EQ(read_changes_page(R"({"results":[],"last_seq":12})")->last_seq, "12");
}

TEST(SyncCouch, SaveResults) {
  // One refused document does not spoil the answer: each result carries its own revision or error,
  // so the saved ones can be settled while the others are dealt with.
  const auto results = read_save_results(
      R"([{"ok":true,"id":"task:a","rev":"1-a"},{"id":"task:b","error":"conflict","reason":"Document update conflict"},{"id":"task:c","error":"forbidden","reason":"no"}])");
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 3u);
  EXPECT_EQ((*results)[0].rev, "1-a");
  EXPECT_EQ((*results)[1].error, "conflict");
  EXPECT_EQ((*results)[2].error, "forbidden");
  // An error object instead of a list gives no results, and neither does a list with an entry that
  // names no document, because such a result could not be matched to what was sent.
  EXPECT_FALSE(read_save_results(R"({"error":"x"})"));
  EXPECT_FALSE(read_save_results(R"([{"ok":true}])"));
}

TEST(SyncCouch, DocumentsCarryIdRevisionAndFieldsOnly) {
  Record r;
  r.name = "task:a";
  r.rev = "1-x";
  // The "_deleted" field must not come through: in a document sent to CouchDB it would turn the
  // save into a deletion.
  r.fields = Json{{"kind", "task"}, {"_deleted", true}, {"updatedAt", 1}};
  EXPECT_EQ(document_of_record(r).dump(), R"({"_id":"task:a","_rev":"1-x","kind":"task","updatedAt":1})");
  // An empty revision leaves the key out altogether, which is how CouchDB is asked to create a
  // document instead of updating one.
  r.rev.clear();
  EXPECT_EQ(document_of_record(r).dump(), R"({"_id":"task:a","kind":"task","updatedAt":1})");
}

}  // namespace
}  // namespace mirelo::cloud

namespace mirelo::bridge::sync {
namespace {

// The name is fixed because item_from is tested here on fields and type only.
cloud::Record record(const char* fields, const char* type = "Item") {
  cloud::Record r;
  r.name = "task:a";
  r.type = type;
  r.fields = Json::parse(fields);
  return r;
}

TEST(SyncItem, RecordsReadAsItems) {
  struct Case {
    const char* fields;
    const char* type;
    bool reads;
    const char* by;
  };
  // Only updatedBy is forgiving: missing or not text, it reads as empty. The payload must be text
  // that holds JSON, not an object. updatedAt must be a whole number of at most 2^53
  // (9007199254740992) either side of zero, beyond which a double can no longer tell neighbours
  // apart; one more is refused.
  const Case cases[] = {
      {R"({"kind":"task","payload":"{}","updatedAt":5,"updatedBy":"d1"})", "Item", true, "d1"},
      {R"({"kind":"task","payload":"{}","updatedAt":5})", "Item", true, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":5,"updatedBy":7})", "Item", true, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":5,"updatedBy":"d"})", "design", false, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":"5"})", "Item", false, ""},
      {R"({"kind":"task","payload":{},"updatedAt":5})", "Item", false, ""},
      {R"({"kind":1,"payload":"{}","updatedAt":5})", "Item", false, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":9007199254740992})", "Item", true, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":9007199254740993})", "Item", false, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":-9007199254740993})", "Item", false, ""},
      {R"({"kind":"task","payload":"{}","updatedAt":1.5})", "Item", false, ""},
  };
  for (const auto& c : cases) {
    auto item = item_from(record(c.fields, c.type));
    EXPECT_EQ(item.has_value(), c.reads) << c.fields;
    // A refused record has no item to look into, so the "by" column of those cases is not used.
    if (item) {
      EXPECT_EQ(item->updated_by, c.by);
    }
  }
}

TEST(SyncItem, JsonFormNeedsAllFiveKeys) {
  // The unknown key "x" is ignored. Unlike a server record, where a missing updatedBy reads as
  // empty, the JSON form is refused without it, as the next check shows.
  EXPECT_TRUE(item_of_json(Json::parse(
      R"({"recordName":"task:a","kind":"task","payload":"{}","updatedAt":1,"updatedBy":"d","x":1})")));
  EXPECT_FALSE(
      item_of_json(Json::parse(R"({"recordName":"task:a","kind":"task","payload":"{}","updatedAt":1})")));
  EXPECT_FALSE(item_of_json(Json::parse(
      R"({"recordName":"task:a","kind":"task","payload":"{}","updatedAt":"1","updatedBy":"d"})")));
  const SyncItem item{"task:a", "task", "{}", 3, "d"};
  // Pins the order of the keys as well as their values.
  EXPECT_EQ(json_of_item(item).dump(),
            R"({"recordName":"task:a","kind":"task","payload":"{}","updatedAt":3,"updatedBy":"d"})");
}

// The clock decides first: 11 from "a" beats 10 from "m", and 9 from "z" loses. On equal clocks
// the larger updatedBy wins, so devices comparing the same two versions pick the same one. An item
// counts as at least as new as itself.
TEST(SyncItem, ClockOrder) {
  const SyncItem base{"task:a", "task", "{}", 10, "m"};
  auto with = [&](std::int64_t at, const char* by) { return SyncItem{"task:a", "task", "{}", at, by}; };
  EXPECT_TRUE(at_least_as_new(with(10, "m"), base));
  EXPECT_TRUE(at_least_as_new(with(10, "n"), base));
  EXPECT_FALSE(at_least_as_new(with(10, "l"), base));
  EXPECT_TRUE(at_least_as_new(with(11, "a"), base));
  EXPECT_FALSE(at_least_as_new(with(9, "z"), base));
}

TEST(SyncItem, ArchivedRevisionsRoundTripAndBadArchivesGiveNone) {
  cloud::Record r;
  r.rev = "3-abcdef";
  // Only the revision is set, so an archive can be made and read back without a name or fields.
  EXPECT_EQ(revision_of_archive(archive_of(r)), "3-abcdef");
  EXPECT_FALSE(revision_of_archive(""));
  EXPECT_FALSE(revision_of_archive("!!!"));
  EXPECT_FALSE(revision_of_archive("AAEC"));  // bytes 00 01 02: not a revision
}

TEST(SyncItem, MetaNeedsZoneCreatedAndSystemFields) {
  // zoneCreated is missing here and systemFields in the next line; either one alone makes the
  // whole meta unreadable.
  EXPECT_FALSE(meta_of_json(nlohmann::json::parse(R"({"deviceId":"d","systemFields":{}})")));
  EXPECT_FALSE(meta_of_json(nlohmann::json::parse(R"({"zoneCreated":true})")));
  auto meta = meta_of_json(Json::parse(
      R"({"deviceId":null,"zoneCreated":true,"lastSyncAt":null,"systemFields":{"task:a":"MS1h"}})"));
  ASSERT_TRUE(meta);
  EXPECT_FALSE(meta->device_id);
  // Values that are not set are left out when written, not written as null, although null is
  // accepted when read.
  EXPECT_EQ(meta_text(*meta), R"({"zoneCreated":true,"systemFields":{"task:a":"MS1h"}})");
  // The quote in the ID checks that the text is escaped: unescaped, it would end the string early
  // and the result would not parse.
  meta->device_id = "d\"1";
  meta->last_sync_at = 5;
  meta->system_fields["task:b"] = "Mi1i";
  // Plain nlohmann::json sorts its keys, so reading cannot depend on the order in which meta_text
  // wrote them.
  EXPECT_EQ(meta_of_json(nlohmann::json::parse(meta_text(*meta))).has_value(), true);
  EXPECT_EQ(
      meta_text(*meta),
      R"({"deviceId":"d\"1","zoneCreated":true,"lastSyncAt":5,"systemFields":{"task:a":"MS1h","task:b":"Mi1i"}})");
}

TEST(SyncBackoff, GrowsFromTheFirstWaitToTheCeilingWithSpreadAndStartsOverAfterASuccess) {
  using std::chrono::milliseconds;
  cloud::Backoff backoff(milliseconds(1000), milliseconds(300000));
  milliseconds base(1000);
  for (int i = 0; i < 12; ++i) {
    const milliseconds wait = backoff.fail();
    // The first wait lies between 1000 and 1250 ms: the base plus up to a quarter. The base
    // doubles to 256000 on the ninth try and then stays at 300000. There the spread has to go
    // downwards, so the lower bound stops at 225000, three quarters of the ceiling.
    EXPECT_GE(wait, std::min(base, milliseconds(225000))) << i;
    EXPECT_LE(wait, std::min(base + base / 4, milliseconds(300000))) << i;
    base = std::min(base * 2, milliseconds(300000));
  }
  EXPECT_EQ(backoff.failures(), 12);
  // At the ceiling the waits still differ from one device (or one try) to the next.
  std::set<long> at_ceiling;
  // The twelve failures above have already brought the wait to the ceiling, so these twenty differ
  // by the spread alone.
  for (int i = 0; i < 20; ++i) at_ceiling.insert(backoff.fail().count());
  EXPECT_GT(at_ceiling.size(), 1u);
  backoff.reset();
  // 1250 is the first wait of 1000 with its largest spread, so the doubling has been forgotten.
  EXPECT_LE(backoff.fail(), milliseconds(1250));
}

TEST(SyncCoreInbox, AcknowledgingRemovesEveryEqualCopyAndNothingElse) {
  char pattern[] = "/tmp/mirelo-inbox-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const SyncItem x{"task:x", "task", "{}", 1, "d"};
  // Same name, clock and device as x; only the payload differs, so acknowledging x must not take
  // it away.
  const SyncItem x_other_payload{"task:x", "task", R"({"a":1})", 1, "d"};
  const SyncItem y{"task:y", "task", "{}", 2, "d"};
  const SyncItem z{"task:z", "task", "{}", 3, "d"};
  {
    Json inbox = Json::array();
    for (const auto& held : {x, y, x_other_payload, x, z}) inbox.push_back(json_of_item(held));
    // Written before the core is made, because the core takes its inbox from this file. The
    // temporary stream is closed by the end of the line.
    std::ofstream(dir / "inbox.json") << inbox.dump();
  }
  {
    SyncCore core(dir);
    // From x, y, x_other_payload, x, z this removes both copies of x and the one y. "task:w" was
    // not in the inbox and is ignored without an error.
    core.ack_inbox({x, y, SyncItem{"task:w", "task", "{}", 4, "d"}});
    EXPECT_EQ(core.peek_inbox(), (std::vector<SyncItem>{x_other_payload, z}));
  }
  // What is left is what the file holds.
  EXPECT_EQ(SyncCore(dir).peek_inbox(), (std::vector<SyncItem>{x_other_payload, z}));
  std::filesystem::remove_all(dir);
}

TEST(SyncCoreInbox, PagesCoverTheInboxInOrderWithoutOverlap) {
  char pattern[] = "/tmp/mirelo-inbox-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::vector<SyncItem> held;
  held.reserve(7);
  // The index serves as name and clock, so the items all differ and a wrong order or a repeated
  // item shows up in the comparison.
  for (int i = 0; i < 7; ++i) held.push_back(SyncItem{"task:" + std::to_string(i), "task", "{}", i, "d"});
  {
    Json inbox = Json::array();
    for (const auto& item : held) inbox.push_back(json_of_item(item));
    std::ofstream(dir / "inbox.json") << inbox.dump();
  }
  SyncCore core(dir);
  // Half-open, as with iterators: range(3, 6) is items 3, 4 and 5.
  const auto range = [&](std::size_t from, std::size_t to) {
    return std::vector<SyncItem>(held.begin() + static_cast<std::ptrdiff_t>(from),
                                 held.begin() + static_cast<std::ptrdiff_t>(to));
  };
  struct Case {
    std::size_t offset;
    std::size_t limit;
    std::vector<SyncItem> expected;
  };
  // Pages of three over seven items hold 3, 3 and 1. An offset at the end (7) or past it (100)
  // gives an empty page, not an error. In the last case offset plus limit would wrap round to 1,
  // so the limit has to be measured against what remains after the offset.
  const Case cases[] = {
      {0, 3, range(0, 3)}, {3, 3, range(3, 6)}, {6, 3, range(6, 7)},
      {7, 3, {}},          {100, 3, {}},        {2, std::numeric_limits<std::size_t>::max(), range(2, 7)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core.peek_inbox(c.offset, c.limit), c.expected) << c.offset << "+" << c.limit;
  }
  // Without arguments the same call gives the whole inbox.
  EXPECT_EQ(core.peek_inbox(), held);
  std::filesystem::remove_all(dir);
}

TEST(SyncItem, LanguageRuleSkipsEmptyEntries) {
  // The empty entry is passed over and "zh-Hans" decides; taken for a language of its own, it
  // would not count as Chinese. The last case shows that capitals and an underscore make no
  // difference, and an empty list does not mean English.
  EXPECT_FALSE(sync_is_en_for({"", "zh-Hans"}));
  EXPECT_TRUE(sync_is_en_for({"en-US", "zh-Hans"}));
  EXPECT_FALSE(sync_is_en_for({}));
  EXPECT_FALSE(sync_is_en_for({"ZH_tw"}));
}

}  // namespace
}  // namespace mirelo::bridge::sync
