// The shared account file: where it is, the private-file rule and the fields read from it.

#include "platform/common/sync_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/identity.h"
#include "tests/bridge/test_env.h"
#include "tests/drive/drive_fixture.h"

namespace mirelo::platform {
namespace {

namespace fs = std::filesystem;
using State = SyncAccount::State;
using testing_support::table_env;
using testing_support::TempHome;
using testing_support::write_text;

// The lookup is handed in as a table, so the process environment plays no part. A relative
// XDG_CONFIG_HOME counts as unset: "relative" with HOME "/h" gives the same path as having no
// XDG_CONFIG_HOME at all.
TEST(SyncAccountPath, ConfigHomeWhenAbsoluteElseTheHomeFolder) {
  EXPECT_EQ(sync_account_path(table_env({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
            fs::path("/c") / kIdentifier / "sync-account.json");
  EXPECT_EQ(sync_account_path(table_env({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}})),
            fs::path("/h/.config") / kIdentifier / "sync-account.json");
  EXPECT_EQ(sync_account_path(table_env({{"HOME", "/h"}})),
            fs::path("/h/.config") / kIdentifier / "sync-account.json");
}

TEST(SyncAccountText, ReadsTheFieldsAndRefusesWrongTypes) {
  const SyncAccount full = parse_sync_account(
      R"({"server":"https://db.example","database":"mirelo","user":"ann","password":"pw","drive":"/media/drive/./x/.."})");
  ASSERT_EQ(full.state, State::Ok);
  EXPECT_EQ(full.server, "https://db.example");
  EXPECT_EQ(full.database, "mirelo");
  EXPECT_EQ(full.user, "ann");
  EXPECT_EQ(full.password, "pw");
  // The folder is normalised by its text alone: "./" goes, "x/.." cancels out, and "/media/drive/"
  // is left. The trailing slash matters, since fs::path compares "/media/drive" as a different
  // path.
  EXPECT_EQ(full.drive, fs::path("/media/drive/"));

  // Fields may be left out. A missing drive is an empty optional, distinct from a folder that was
  // given.
  const SyncAccount no_drive = parse_sync_account(R"({"server":"https://db.example"})");
  ASSERT_EQ(no_drive.state, State::Ok);
  EXPECT_FALSE(no_drive.drive.has_value());

  // One bad field spoils the whole text: a relative drive or a value of the wrong type gives
  // Malformed, just as broken JSON or a top level that is no object does.
  for (const char* text : {"", "[]", "\"x\"", "{", R"({"drive":"relative/folder"})", R"({"drive":1})",
                           R"({"password":["a"]})", R"({"user":{}})"}) {
    EXPECT_EQ(parse_sync_account(text).state, State::Malformed) << text;
  }
}

TEST(SyncAccountFile, ReadOnlyWhenPrivateToThisUser) {
  TempHome home;
  const fs::path file = home.root() / "sync-account.json";
  // Asked before the file is written, so that absence is told apart from refusal.
  EXPECT_EQ(read_sync_account_at(file).state, State::Missing);

  write_text(file, R"({"drive":"/d"})");
  // The mode is set explicitly because the one a new file gets depends on the umask.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(read_sync_account_at(file).state, State::Ok);
  // Each mode opens the file a little beyond its owner: 0640 to the group for reading, 0604 to
  // everyone else, 0660 to the group for writing too. Any one of these is enough for a refusal.
  for (mode_t mode : {0640, 0604, 0660}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    EXPECT_EQ(read_sync_account_at(file).state, State::Refused) << std::oct << mode;
  }
  // Private again, so the refusal of the link below cannot be put down to its target's mode.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

  const fs::path link = home.root() / "link.json";
  fs::create_symlink(file, link);
  EXPECT_EQ(read_sync_account_at(link).state, State::Refused);
  // Mode 0700 gives nothing to group or others, so it is being a folder that gets this one
  // refused.
  const fs::path folder = home.root() / "folder.json";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(read_sync_account_at(folder).state, State::Refused);

  if (::geteuid() == 0) {
    // Owned by someone else (only root can hand a file over).
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(read_sync_account_at(file).state, State::Refused);
  }

  // Well-formed JSON of 70,013 bytes in a private file: it has to end as Malformed, neither read
  // as Ok nor Refused like a file with the wrong mode.
  const fs::path big = home.root() / "big.json";
  write_text(big, R"({"server":")" + std::string(70000, 'a') + "\"}");
  ::chmod(big.c_str(), 0600);
  EXPECT_EQ(read_sync_account_at(big).state, State::Malformed);
}

}  // namespace
}  // namespace mirelo::platform
