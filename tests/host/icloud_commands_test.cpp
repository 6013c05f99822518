// The backup commands: what reaches the bridge, how its replies are read, and the chosen-file read
// of the open-file dialog.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "src/backup_file.h"
#include "src/commands.h"
#include "src/icloud.h"
#include "src/lang.h"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// The fakes are passed as plain function pointers and cannot capture anything, so they record what
// they saw in these globals. SetUp clears them before each test.
std::string seen_name;
std::string seen_text;
int bridge_calls = 0;

char* fake_read(const char* name) {
  ++bridge_calls;
  // Assigning from a C string stops at the first NUL, so this holds just what a C function on the
  // far side would see.
  seen_name = name;
  // Allocated with strdup because the text has to be one that free accepts; a pointer to the
  // literal would not be.
  return strdup(R"({"ok":true,"text":"{}"})");
}

char* fake_write(const char* name, const char* text) {
  ++bridge_calls;
  seen_name = name;
  seen_text = text;
  return strdup(R"({"ok":true,"modifiedAt":1.5,"branch":"direct"})");
}

char* not_json() { return strdup("<html>"); }

class BackupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    lang::pin_language_for_tests("en");
    bridge_calls = 0;
    seen_name.clear();
    seen_text.clear();
  }
  void TearDown() override { lang::pin_language_for_tests(std::nullopt); }
};

TEST_F(BackupCommands, ANulInTheNameReachesTheBridgeAsBracketsAndInTheTextNeverReachesIt) {
  // The length is explicit, since the literal alone would end at the NUL: one letter, the NUL, one
  // letter and the five characters of ".json" make 8.
  const std::string nul_name("a\0b.json", 8);
  Answer read = icloud::cmd_icloud_read(nul_name, &fake_read);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(seen_name, "[]");
  EXPECT_EQ(read.json(), (Json{{"ok", true}, {"text", "{}"}}));

  // The read above already counted one call, so the counter is reset for the zero below to speak
  // of the refused write alone.
  bridge_calls = 0;
  Answer refused = icloud::cmd_icloud_write("mac-latest.json", std::string("{\0}", 3), &fake_write);
  // The refusal is a successful command whose JSON says ok is false, so a caller must look inside
  // the value and not just at the Answer.
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.json(), (Json{{"ok", false}, {"error", "The backup contains invalid characters"}}));
  EXPECT_EQ(bridge_calls, 0);

  lang::pin_language_for_tests("zh");
  // Called directly, this gives the bare Json instead of an Answer. A text that is nothing but a
  // NUL is refused as well, in the pinned language.
  EXPECT_EQ(notif::icloud_write("mac-latest.json", std::string("\0", 1), &fake_write),
            (Json{{"ok", false}, {"error", "备份内容含非法字符"}}));
  EXPECT_EQ(bridge_calls, 0);

  // A clean text arrives unchanged, and the bridge's fields come back with nothing added or
  // dropped.
  Answer written = icloud::cmd_icloud_write("mac-latest.json", "{\"v\":1}", &fake_write);
  EXPECT_EQ(seen_name, "mac-latest.json");
  EXPECT_EQ(seen_text, "{\"v\":1}");
  EXPECT_EQ(written.json(), (Json{{"ok", true}, {"modifiedAt", 1.5}, {"branch", "direct"}}));
}

// An unparseable reply follows the same pattern: the command succeeds and the failure, with the
// raw text, sits in its value.
TEST_F(BackupCommands, AReplyThatIsNotJsonBecomesANotOkAnswer) {
  for (const Answer& a : {icloud::cmd_icloud_status(&not_json), icloud::cmd_icloud_list(&not_json)}) {
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.json(), (Json{{"ok", false}, {"error", "Unreadable native response: <html>"}}));
  }
}

TEST_F(BackupCommands, ArgumentsAreCheckedBeforeAnyBodyRunsAndThePickerNeedsAWindow) {
  framework::Pool pool;
  framework::SerialWorker data_file("test-data");
  framework::Invoker invoker(command_table(pool, data_file), {}, {});
  // The first three cases stop at the argument check. The picker takes no arguments, so its body
  // runs and fails because this invoker was set up without a window.
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"icloud_read", Json::object(), "invalid args for command icloud_read: missing required key name"},
      {"icloud_write", Json{{"name", "mac-latest.json"}},
       "invalid args for command icloud_write: missing required key text"},
      {"icloud_write", Json{{"name", "mac-latest.json"}, {"text", Json::object()}},
       "invalid args for command icloud_write: invalid type for key text: expected a string, found object"},
      {"pick_backup_file", Json::object(), "File dialog failed: no window"},
  };
  for (const Case& c : cases) {
    std::promise<framework::Response> answered;
    invoker.invoke(c.name, c.args, [&](framework::Response r) { answered.set_value(std::move(r)); });
    auto future = answered.get_future();
    // The wait is bounded so that a command that gives no answer is reported by name.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
    framework::Response r = future.get();
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(BackupCommands, AChosenFileIsReadWholeOrNamedInTheError) {
  // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
  // holds the name of the folder that was made.
  char pattern[] = "/tmp/mirelo-pick-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir(pattern);
  { std::ofstream(dir / "good.json") << "{\"tasks\":[]}"; }
  { std::ofstream(dir / "bad.json") << "\xff\xfe"; }
  // Each stream above is a temporary that closes at the end of its statement, so both files are
  // complete before they are read.
  Answer good = backup::read_chosen_file(dir / "good.json");
  ASSERT_TRUE(good.ok());
  // The content comes back as one JSON string and is not parsed at this stage.
  EXPECT_EQ(good.json(), "{\"tasks\":[]}");
  // The bytes FF FE are not valid UTF-8. Here the Answer itself is an error, unlike the bridge
  // refusals above, and it names the path.
  Answer bad = backup::read_chosen_file(dir / "bad.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error_text(), "Couldn't read " + (dir / "bad.json").string() + ": it isn’t UTF-8 text");
  lang::pin_language_for_tests("zh");
  // The sentence around the path is translated, while the system's own reason stays as the system
  // words it.
  Answer missing = backup::read_chosen_file(dir / "none.json");
  EXPECT_EQ(missing.error_text(),
            "读取 " + (dir / "none.json").string() + " 失败：No such file or directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirelo
