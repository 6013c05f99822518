// The sync exports as the host calls them: the development-run refusal, the start and status
// answers, the item checks, and the fast path's choice of occurrences to silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "bridge/mrl_sync.h"
#include "bridge/sync.h"
#include "platform/common/identity.h"
#include "platform/notify/layout.h"

namespace mirelo::bridge::sync {
namespace {

namespace fs = std::filesystem;

// The shared core reads its folders once, so they are set before any test runs. The folder goes
// with the object that names it: a cleanup registered while the name is still being built would
// run after the name's own destruction.
struct TestFolder {
  // Later tests put every file they write below this folder: data, config, share and accounts.
  fs::path root;
  TestFolder() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/mirelo-sync-bridge-XXXXXX";
    root = mkdtemp(pattern);
    // The last argument 1 overwrites what the session has set, so the core's files land below
    // root, where the tests look for them, and not in the user's own folders.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // The tests compare whole English messages, such as "Device ID is empty", so the language is
    // pinned too.
    setenv("LANGUAGE", "en", 1);
  }
  ~TestFolder() {
    // The overload with an error code does not throw; an exception leaving this destructor at exit
    // would end the process.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A copy would name the same folder, and whichever object died first would delete it under the
  // other.
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
};
const TestFolder kFolder;
// Variables of one source file are initialised in the order they are defined, so this must stay
// below kFolder.
const fs::path kRoot = kFolder.root;

// Takes ownership of the text an export returns. The parsed value keeps its own copy, so the text
// can be freed at once; a text that is not JSON throws and fails the test.
Json answer(char* text) {
  Json value = Json::parse(text);
  std::free(text);
  return value;
}

// Has to run before the tests that call replace_layout with an installed layout, since none of
// them sets the old one back.
TEST(SyncBridge, DevelopmentRunDoesNotSync) {
  const std::string reason = "Sync is off in development mode (not running as the installed build)";
  // Comparing the dumped text also pins the order of the keys and that there are no others, such
  // as lastSyncAt or account.
  EXPECT_EQ(
      answer(mrl_sync_status()).dump(),
      Json(
          {{"supported", false}, {"reason", reason}, {"started", false}, {"signedIn", false}, {"pending", 0}})
          .dump());
  // The inbox has no place for an error: a refused run answers an empty list, so the reader gets
  // an array either way.
  EXPECT_EQ(answer(mrl_sync_peek_inbox()), Json::array());
  EXPECT_EQ(answer(mrl_sync_start("dev")).dump(),
            Json({{"ok", false}, {"supported", false}, {"signedIn", false}, {"error", reason}}).dump());
  EXPECT_EQ(answer(mrl_sync_fetch_now())["error"], reason);
  EXPECT_EQ(answer(mrl_sync_enqueue("[]"))["error"], reason);
}

TEST(SyncBridge, ShutdownBeforeAnyUseLeavesTheDataFolderAlone) {
  // A second launch hands over and quits without ever syncing: its quit must not make the
  // shared core, which would create and read the sync folder of the running instance.
  notify::replace_layout({true, kRoot / "share"});
  // The layout is an installed one here, so it is not the development refusal that keeps the
  // folder away.
  mrl_sync_shutdown();
  // Holds only while no earlier test in the process has started sync:
  // InstalledRunStartsAndChecksItems creates this folder.
  EXPECT_FALSE(fs::exists(kRoot / "data" / platform::kIdentifier / "MireloSync"));
}

// The steps share one core and build on each other: refused start, fetch without a start, start
// without an account, then the queue. The order matters.
TEST(SyncBridge, InstalledRunStartsAndChecksItems) {
  notify::replace_layout({true, kRoot / "share"});
  // The run mode passes (supported is true) before the device ID is refused, and the refusal
  // leaves the engine unstarted, as the next answer shows.
  EXPECT_EQ(answer(mrl_sync_start("")).dump(),
            Json({{"ok", false}, {"supported", true}, {"signedIn", false}, {"error", "Device ID is empty"}})
                .dump());
  EXPECT_EQ(answer(mrl_sync_fetch_now())["error"], "Sync engine hasn’t started");

  // Without an account file the core starts signed out.
  const Json started = answer(mrl_sync_start("dev-1"));
  // A start can answer ok false and still have started the core: the status below reports started
  // true. Here ok false means only that there is no account to sync with.
  EXPECT_EQ(started["ok"], false);
  EXPECT_EQ(started["supported"], true);
  EXPECT_EQ(started["error"], "Sync server account unavailable (not signed in to the sync server)");
  const Json status = answer(mrl_sync_status());
  EXPECT_EQ(status["started"], true);
  EXPECT_EQ(status["signedIn"], false);
  // Both keys are present and hold null. That matters because status is const, and operator[] on a
  // const object requires the key to exist.
  EXPECT_EQ(status["lastSyncAt"], nullptr);
  EXPECT_EQ(status["fullUploadNeeded"], nullptr);
  // Nothing to end: a mark that matches no deletion is answered ok and changes nothing.
  EXPECT_EQ(answer(mrl_sync_full_upload_done(12)), Json({{"ok", true}}));
  EXPECT_EQ(answer(mrl_sync_fetch_now())["error"], "Not signed in to the sync server");

  // In turn: an object instead of a list, an item with four keys missing, text that is not JSON,
  // and updatedAt given as text instead of a number.
  for (const char* bad : {"{}", R"([{"recordName":"task:a"}])", "not json",
                          "[{\"recordName\":\"task:a\",\"kind\":"
                          "\"task\",\"payload\":\"{}\",\"updatedAt\":"
                          "\"1\",\"updatedBy\":\"d\"}]"}) {
    const Json result = answer(mrl_sync_enqueue(bad));
    EXPECT_EQ(result["ok"], false) << bad;
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // detail after it free.
    EXPECT_EQ(result["error"].get<std::string>().rfind("Malformed sync item: ", 0), 0u) << bad;
  }
  // All five keys are there with the right types, so this gets past the malformed check and fails
  // on the name, whose prefix must equal the kind.
  EXPECT_EQ(
      answer(mrl_sync_enqueue(
          R"([{"recordName":"occurrence:a","kind":"task","payload":"{}","updatedAt":1,"updatedBy":"d"}])"))
          ["error"],
      "Invalid sync item: recordName occurrence:a does not match kind task");
  EXPECT_EQ(answer(mrl_sync_enqueue(
                R"([{"recordName":"task:a","kind":"task","payload":"{}","updatedAt":1,"updatedBy":"d"}])")),
            Json({{"ok", true}}));
  // Exactly one: the rejected calls above queued nothing, and the accepted item waits although
  // nobody is signed in.
  EXPECT_EQ(answer(mrl_sync_status())["pending"], 1);
  EXPECT_TRUE(fs::exists(kRoot / "data" / platform::kIdentifier / "MireloSync" / "outbox.json"));
  EXPECT_EQ(answer(mrl_sync_ack_inbox("[]")), Json({{"ok", true}}));
}

void write_account(const fs::path& file, const std::string& text, mode_t mode) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the mode changes.
  std::ofstream(file, std::ios::trunc) << text;
  // Set explicitly because the umask trims the mode of a new file and truncating keeps the mode of
  // an old one. A failed ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

TEST(SyncBridge, TheStatusNamesWhatKeepsTheAccountFileFromBeingUsed) {
  const fs::path dir = kRoot / "accounts";
  const fs::path file = dir / "sync-account.json";
  // The arguments go into the JSON unescaped, so they must not contain quotes or backslashes.
  const auto account = [](const std::string& server, const std::string& database = "mirelo") {
    return R"({"server":")" + server + R"(","database":")" + database + R"(","user":"u","password":"p"})";
  };
  const struct {
    std::string text;
    mode_t mode;
    const char* expected;
  } cases[] = {
      {account("https://db.example.org"), 0600, "ok"},
      {account("http://127.0.0.1:5984"), 0600, "ok"},
      {account("https://db.example.org"), 0644, "mode"},
      {account("https://db.example.org"), 0660, "mode"},
      {account("http://db.example.org:5984"), 0600, "http"},
      {account("ftp://db.example.org"), 0600, "server"},
      {account("https://ann:pw@db.example.org"), 0600, "server"},
      {account(""), 0600, "server"},
      {account("https://db.example.org", "Mirelo"), 0600, "database"},
      {R"({"server":"https://db.example.org"})", 0600, "database"},
      {"[", 0600, "malformed"},
      {R"({"server":1})", 0600, "malformed"},
  };
  // The cases share one path, so each write has to replace both the text and the mode of the case
  // before.
  for (const auto& c : cases) {
    write_account(file, c.text, c.mode);
    EXPECT_EQ(account_report(file), c.expected) << c.text << " mode " << std::oct << c.mode;
  }

  fs::remove(file);
  EXPECT_EQ(account_report(file), "missing");
  // The link's target would be reported "ok" by itself, so "notFile" shows that the link is judged
  // and not what it points to.
  write_account(dir / "real.json", account("https://db.example.org"), 0600);
  fs::create_symlink(dir / "real.json", file);
  EXPECT_EQ(account_report(file), "notFile");
  fs::remove(file);
  fs::create_directories(file);
  EXPECT_EQ(account_report(file), "notFile");
  fs::remove(file);
  // Only root may give a file to another user, so other runs leave this case out. Text and mode
  // are good, which leaves the owner as the one reason.
  if (::geteuid() == 0) {
    write_account(file, account("https://db.example.org"), 0600);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(account_report(file), "owner");
  }
}

TEST(SyncBridge, TheStatusReportCarriesTheAccountFileAsItIsNow) {
  notify::replace_layout({true, kRoot / "share"});
  const fs::path file = kRoot / "config" / platform::kIdentifier / "sync-account.json";
  fs::remove(file);
  EXPECT_EQ(answer(mrl_sync_status())["account"], "missing");
  // This text also lacks user and password, yet the answer is "mode": the permissions are judged
  // before the content.
  write_account(file, R"({"server":"https://db.example.org","database":"mirelo"})", 0644);
  EXPECT_EQ(answer(mrl_sync_status())["account"], "mode");
  // Removed so that a core started later in the process still finds no account.
  fs::remove(file);
}

// The kind is fixed whatever the name says, which is how the table below gets a record whose name
// and kind disagree.
SyncItem occurrence(const std::string& name, const std::string& payload) {
  return SyncItem{name, "occurrence", payload, 1, "d"};
}

TEST(SyncBridge, FastPathSilencesFinishedOccurrencesOnly) {
  // A finished state is enough by itself ("done" has reminderCancelled false), while "missed"
  // counts only with reminderCancelled true: "quiet" is in, "missed" is out. The wrongly named and
  // the unreadable record are passed over without failing the rest.
  const std::vector<SyncItem> items = {
      occurrence("occurrence:done", R"({"state":"completed","reminderCancelled":false})"),
      occurrence("occurrence:snoozed", R"({"state":"snoozed"})"),
      occurrence("occurrence:skipped", R"({"state":"skipped"})"),
      occurrence("occurrence:archived", R"({"state":"archived"})"),
      occurrence("occurrence:quiet", R"({"state":"missed","reminderCancelled":true})"),
      occurrence("occurrence:missed", R"({"state":"missed","reminderCancelled":false})"),
      occurrence("occurrence:planned", R"({"state":"scheduled"})"),
      occurrence("occurrence:noted", R"({"state":"noted"})"),
      occurrence("task:wrongname", R"({"state":"completed"})"),
      occurrence("occurrence:unreadable", "not json"),
      SyncItem{"tombstone:gone", "tombstone", R"({"kind":"occurrence","id":"gone-id","deletedAt":3})", 1,
               "d"},
      SyncItem{"tombstone:task", "tombstone", R"({"kind":"task","id":"t","deletedAt":3})", 1, "d"},
      SyncItem{"task:t", "task", R"({"state":"completed"})", 1, "d"},
  };
  // For a tombstone the id is taken from the payload: "gone-id", not the "gone" of its record
  // name. The tombstone of a task and the completed task itself give nothing.
  EXPECT_EQ(occurrences_to_silence(items),
            (std::set<std::string>{"done", "snoozed", "skipped", "archived", "quiet", "gone-id"}));
  // The id comes from the record name, not the payload.
  EXPECT_EQ(occurrences_to_silence({occurrence("occurrence:x", R"({"id":"y","state":"completed"})")}),
            std::set<std::string>{"x"});
}

}  // namespace
}  // namespace mirelo::bridge::sync
