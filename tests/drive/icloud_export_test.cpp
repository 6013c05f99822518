// The four exports as the host calls them, with the account file and HOME of a temporary folder,
// in English. Answers are compared whole, key order included.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bridge/icloud.h"
#include "bridge/mrl_icloud.h"
#include "platform/common/identity.h"
#include "tests/drive/drive_fixture.h"

namespace mirelo::bridge {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing_support::TempHome;
using testing_support::write_text;

// The bridge decides its language once per process, before the first test runs.
const bool kEnglish = [] { return ::setenv("LANGUAGE", "en", 1) == 0; }();

// Takes over the text an export returns. It is parsed before it is freed, and the parsed value
// keeps its own copies, so nothing points into the released memory.
Json take(char* text) {
  Json parsed = Json::parse(text);
  std::free(text);
  return parsed;
}

const std::string kNoFolder =
    "There’s no Mirelo folder in the cloud drive folder on this computer. Make sure the cloud drive folder "
    "is set "
    "up and syncs with the same account as your phone, then back up on your phone at least once and try "
    "again.";

// Points the exports at a new temporary home for each test. HOME decides where the direct
// container is looked for, and XDG_CONFIG_HOME where the account file is.
class IcloudExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnglish);
    ::setenv("HOME", home_.home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.root() / "config").c_str(), 1);
  }
  // The mode is set explicitly after writing, so it doesn't depend on the umask. The default is
  // 0600 because an account file that others may read is ignored, and a test would then lose its
  // drive without an obvious reason.
  void account(const std::string& text, mode_t mode = 0600) {
    const fs::path file = home_.root() / "config" / platform::kIdentifier / "sync-account.json";
    write_text(file, text);
    ::chmod(file.c_str(), mode);
  }
  fs::path drive() const { return home_.root() / "Drive"; }

  TempHome home_;
};

TEST_F(IcloudExports, WithoutAnyFolderEveryAnswerIsTheNoFolderText) {
  EXPECT_EQ(take(mrl_icloud_status()),
            (Json{{"ok", false}, {"branch", "none"}, {"signedIn", false}, {"error", kNoFolder}}));
  Json list = take(mrl_icloud_list());
  // The amount of free space differs between machines. It is checked on its own and then erased,
  // so that the rest can be compared whole. It is reported even without a backup folder.
  ASSERT_TRUE(list["freeBytes"].is_number());
  EXPECT_GE(list["freeBytes"].get<double>(), 0);
  list.erase("freeBytes");
  EXPECT_EQ(list, (Json{{"ok", false}, {"branch", "none"}, {"error", kNoFolder}}));
  EXPECT_EQ(take(mrl_icloud_read("latest.json")), (Json{{"ok", false}, {"error", kNoFolder}}));
  EXPECT_EQ(take(mrl_icloud_write("mac-latest.json", "{}")), (Json{{"ok", false}, {"error", kNoFolder}}));
  // Not even the write may create the container folder.
  EXPECT_FALSE(fs::exists(home_.direct()));
}

TEST_F(IcloudExports, TheAccountsDriveFolderIsTheContainerAndSignsIn) {
  fs::create_directories(drive());
  // The drive folder reaches the exports only through this file; no call takes it as an argument.
  account(Json{{"server", "https://db.example"}, {"drive", drive().string()}}.dump());
  const Json written = take(mrl_icloud_write("mac-latest.json", "{\"v\":1}"));
  ASSERT_EQ(written["ok"], true) << written.dump();
  EXPECT_EQ(written["branch"], "container");
  EXPECT_TRUE(written["modifiedAt"].is_number());
  EXPECT_EQ(take(mrl_icloud_status()), (Json{{"ok", true},
                                             {"branch", "container"},
                                             {"dir", (drive() / "Documents" / "backups").string()},
                                             {"signedIn", true}}));
  EXPECT_EQ(take(mrl_icloud_read("mac-latest.json")), (Json{{"ok", true}, {"text", "{\"v\":1}"}}));

  const Json list = take(mrl_icloud_list());
  ASSERT_EQ(list["ok"], true);
  EXPECT_EQ(list["branch"], "container");
  ASSERT_EQ(list["entries"].size(), 1u);
  const Json& entry = list["entries"][0];
  EXPECT_EQ(entry["rawName"], "mac-latest.json");
  // The write and the listing must report exactly the same time, or a backup just written would
  // look like a different one.
  EXPECT_EQ(entry["modifiedAt"], written["modifiedAt"]);
  // The text {"v":1} is 7 bytes long.
  EXPECT_EQ(entry["size"], 7);
  EXPECT_EQ(entry["downloaded"], true);

  // An account file others may read is refused: no drive, not signed in.
  account(Json{{"drive", drive().string()}}.dump(), 0644);
  // The drive folder and the backup in it still exist, so the answer turns on the account file
  // alone. It also shows that the file is read again for each call, as the same process answered
  // "container" before.
  EXPECT_EQ(take(mrl_icloud_status()),
            (Json{{"ok", false}, {"branch", "none"}, {"signedIn", false}, {"error", kNoFolder}}));
}

TEST_F(IcloudExports, TextsOfEachFailure) {
  fs::create_directories(home_.direct() / "Documents" / "backups");
  write_text(home_.direct() / "Documents" / "backups" / ".latest.json.icloud", "");
  write_text(home_.direct() / "Documents" / "backups" / "bad.json", "\xff");
  // Each row gives the whole message. The one for bad UTF-8 is the only one here that doesn't name
  // the file.
  struct Case {
    const char* name;
    std::string error;
  } cases[] = {
      {"../latest.json", "Invalid backup file name: ../latest.json"},
      {"[]", "Invalid backup file name: []"},
      {"missing.json", "Backup not found: missing.json"},
      {"latest.json",
       "Timed out downloading latest.json from the cloud drive folder. Check your connection, or open the "
       "cloud "
       "drive folder in your file manager to download it first."},
      {"bad.json", "The backup isn’t UTF-8 text"},
  };
  // These reads use the product's own waits, so the latest.json row lasts until the real download
  // limit and makes this test slow.
  for (const Case& c : cases) {
    EXPECT_EQ(take(mrl_icloud_read(c.name)), (Json{{"ok", false}, {"error", c.error}})) << c.name;
  }

  using drive::Failure;
  // These failures are built by hand, since a full disk or a denied folder is hard to arrange in a
  // test. Both permission codes must lead to the same advice.
  EXPECT_EQ(humanize(Failure{Failure::Kind::System, std::make_error_code(std::errc::permission_denied)}),
            "No access to the cloud drive folder. Allow your user to read and write it in the folder’s "
            "permissions.");
  EXPECT_EQ(
      humanize(Failure{Failure::Kind::System, std::make_error_code(std::errc::operation_not_permitted)}),
      "No access to the cloud drive folder. Allow your user to read and write it in the folder’s "
      "permissions.");
  // Other system errors have no text of their own; the system's message is put after a general
  // sentence.
  EXPECT_EQ(humanize(Failure{Failure::Kind::System, std::make_error_code(std::errc::no_space_on_device)}),
            "Couldn’t read or write the cloud drive file: No space left on device");
  // There is no system error behind this one, so its error code stays empty and the message takes
  // only the name from the failure.
  EXPECT_EQ(humanize(Failure{Failure::Kind::TooLarge, {}, "big.json"}),
            "The backup is larger than 50 MB, so it can’t be read or written: big.json");
}

}  // namespace
}  // namespace mirelo::bridge
