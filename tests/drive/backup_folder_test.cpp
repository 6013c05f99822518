// The backup folder layer against temporary folders: both places, placeholders, refused names,
// links out of the folder, files that vanish, locking and the size bound.

#include "platform/drive/backup_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <stop_token>
#include <thread>

#include "platform/common/identity.h"
#include "tests/drive/drive_fixture.h"

namespace mirelo::drive {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempHome;
using testing_support::write_text;
using Kind = Failure::Kind;

constexpr auto kLong = std::chrono::hours(1);
using std::chrono::milliseconds;

// Bounds long enough that only what a case lays out decides its answer; a short download wait
// where a placeholder that never turns into its file must time out.
ReadWaits waits(milliseconds download = kLong, std::stop_token stop = {}) {
  return ReadWaits{.file = kLong, .download = download, .poll = milliseconds(10), .stop = std::move(stop)};
}

// Each test gets its own temporary home. Neither the drive folder nor the direct container exists
// at first, so a test decides which place can be found by creating it.
class BackupFolder : public ::testing::Test {
 protected:
  // The container name is derived from the identifier here, while TempHome::direct() spells it
  // out. The two must agree, or the tests would lay out files in one folder while the code looks
  // in another. Asking for the drive only configures its path; the folder itself still has to be
  // created.
  Places places(bool with_drive = false) const {
    Places p;
    p.home = home_.home();
    p.container_folder = container_folder_name(platform::kIdentifier);
    if (with_drive) {
      p.drive = drive_path();
      p.signed_in = true;
    }
    return p;
  }
  fs::path drive_path() const { return home_.root() / "CloudDrive"; }
  fs::path direct_backups() const { return home_.direct() / "Documents" / "backups"; }

  TempHome home_;
};

TEST(BackupNames, FollowTheAllowListBeforeAnyFolderIsLookedAt) {
  const char* accepted[] = {"latest.json", "mac-latest.json", "daily-20250102.json",
                            ".json",       ".hidden.json",    "A_b-9.c.json"};
  // These are std::string and not char pointers because of the name with a zero byte: its explicit
  // length of 8 keeps the part after the zero, which a C string would lose.
  const std::string refused[] = {"",
                                 "latest.JSON",
                                 "latest.Json",
                                 "a..json",
                                 "../latest.json",
                                 "a/b.json",
                                 "b\\a.json",
                                 "latest",
                                 "latest.json.tmp",
                                 "é.json",
                                 "备份.json",
                                 "a b.json",
                                 std::string("a\0b.json", 8),
                                 "~/a.json",
                                 "a:b.json",
                                 "..json"};
  for (const char* name : accepted) EXPECT_TRUE(is_backup_name(name)) << name;
  for (const std::string& name : refused) EXPECT_FALSE(is_backup_name(name)) << name;
  // Every byte outside the allowed characters, in the middle of an otherwise good name.
  const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
  // The full byte range includes zero and the values above 127. A dot passes, because "a.b.json"
  // has no two dots in a row, unlike the refused "a..json". For the zero byte, find() returns
  // npos, as it doesn't search the terminator.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const std::string name = std::string("a") + c + "b.json";
    EXPECT_EQ(is_backup_name(name), allowed.find(c) != std::string::npos) << "byte " << byte;
  }
  // No folder exists anywhere, yet the answer is about the name.
  Places nowhere;
  for (const std::string& name : refused) {
    auto read = read_backup(nowhere, name, waits());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().kind, Kind::InvalidName) << name;
    auto written = write_backup(nowhere, name, "{}", kLong);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().kind, Kind::InvalidName) << name;
  }
}

TEST(BackupNames, ContainerAndPlaceholderNames) {
  // Each dot of the identifier becomes a tilde behind the "iCloud~" prefix.
  EXPECT_EQ(container_folder_name("app.mirelo.desktop"), "iCloud~app~mirelo~desktop");
  EXPECT_EQ(placeholder_name("latest.json"), ".latest.json.icloud");
}

TEST_F(BackupFolder, PicksTheConfiguredDriveFirstAndNeverCreatesEitherRoot) {
  // Being configured and being present are separate columns, since a drive can be set up in the
  // account and still not be mounted.
  struct Case {
    const char* label;
    bool drive_configured, drive_exists, direct_exists;
    const char* branch;  // nullptr: no folder
  } cases[] = {
      {"drive folder", true, true, false, "container"},
      {"drive wins over direct", true, true, true, "container"},
      {"unmounted drive falls back to direct", true, false, true, "direct"},
      {"unmounted drive, no direct", true, false, false, nullptr},
      {"direct only", false, false, true, "direct"},
      {"nothing", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both roots are cleared so that a folder left by the previous case can't decide this one. The
    // direct container lies under Library and goes with it.
    fs::remove_all(drive_path());
    fs::remove_all(home_.home() / "Library");
    // Only the roots are created, so the write has to add Documents and backups below them by
    // itself.
    if (c.drive_exists) fs::create_directories(drive_path());
    if (c.direct_exists) fs::create_directories(home_.direct());
    const Places p = places(c.drive_configured);
    auto written = write_backup(p, "mac-latest.json", "{\"v\":1}", kLong);
    if (c.branch == nullptr) {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.failure().kind, Kind::NoFolder);
      // A failed write must leave no root behind. Presence decides the branch, so a folder created
      // here would make an unmounted drive look available from then on.
      EXPECT_FALSE(fs::exists(drive_path()));
      EXPECT_FALSE(fs::exists(home_.direct()));
      continue;
    }
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value().where.branch, c.branch);
    // The conversion to std::string makes this a comparison of text; two char pointers would be
    // compared by address.
    const fs::path root = std::string(c.branch) == "container" ? drive_path() : home_.direct();
    EXPECT_EQ(written.value().where.dir, root / "Documents" / "backups");
    EXPECT_EQ(read_text(root / "Documents" / "backups" / "mac-latest.json"), "{\"v\":1}");
    // The status has to name the same place the write has just used, or the user would be shown
    // one folder while backups go to another.
    auto status = folder_status(p, kLong);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value().branch, c.branch);
  }
}

TEST_F(BackupFolder, ListsEveryItemWithPlaceholdersAndHiddenFiles) {
  fs::create_directories(home_.direct());
  // The container exists but holds no backups folder yet: an empty listing, not an error.
  auto empty = list_backups(places(), kLong);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().where.branch, "direct");
  EXPECT_TRUE(empty.value().entries.empty());

  write_text(direct_backups() / "daily-20250101.json", "12345");
  write_text(direct_backups() / ".latest.json.icloud", "");
  write_text(direct_backups() / ".hidden", "x");
  // Names in other encodings (GBK, Latin-1, a cut UTF-8 sequence) are left out; nothing is
  // removed from the folder.
  const std::string foreign[] = {"\xb1\xb8\xb7\xdd.json", "caf\xe9.json", ".\xe5\xa4.json.icloud"};
  for (const std::string& name : foreign) write_text(direct_backups() / name, "{}");
  // A known time with a fraction of a millisecond.
  struct timespec times[2] = {{1700000000, 250500000}, {1700000000, 250500000}};
  // The time is set after the contents are written, because writing would change it again.
  ASSERT_EQ(::utimensat(AT_FDCWD, (direct_backups() / "daily-20250101.json").c_str(), times, 0), 0);
  auto listing = list_backups(places(), kLong);
  ASSERT_TRUE(listing.ok());
  std::set<std::string> names;
  for (const Entry& e : listing.value().entries) {
    names.insert(e.raw_name);
    if (e.raw_name == "daily-20250101.json") {
      EXPECT_EQ(e.size, 5);
      // 1700000000 s is 1700000000000 ms, and 250500000 ns adds 250.5 ms. The value is a double so
      // that the half millisecond survives.
      EXPECT_DOUBLE_EQ(e.modified_at, 1700000000250.5);
      EXPECT_TRUE(e.downloaded);
    }
    // A placeholder is listed under its name on disk, with the leading dot and the .icloud ending.
    // The downloaded flag tells it from a file whose contents are here.
    if (e.raw_name == ".latest.json.icloud") {
      EXPECT_FALSE(e.downloaded);
    }
  }
  // The listing doesn't apply the rule for backup names: ".hidden" would be refused by a read or
  // write but is still reported. Comparing the whole set also shows that none of the undecodable
  // names slipped in.
  EXPECT_EQ(names, (std::set<std::string>{"daily-20250101.json", ".latest.json.icloud", ".hidden"}));
  for (const std::string& name : foreign) EXPECT_TRUE(fs::exists(direct_backups() / name));
}

TEST_F(BackupFolder, APlaceholderIsWaitedForUntilItsFileComes) {
  fs::create_directories(direct_backups());
  const fs::path file = direct_backups() / "latest.json";
  const fs::path placeholder = direct_backups() / ".latest.json.icloud";
  // What the helper thread does to the folder 100 ms after it starts, while the read is waiting.
  enum class Meanwhile { FileComes, NothingChanges, PlaceholderGoes, Stopped };
  struct Case {
    const char* label;
    Meanwhile meanwhile;
    milliseconds download;
    bool ok;
    // Looked at only when ok is false; the successful case leaves it value-initialized.
    Kind kind;
  } cases[] = {
      // As a client does: the file is written beside its placeholder, then the placeholder goes.
      {"downloaded during the wait", Meanwhile::FileComes, kLong, true, {}},
      {"never downloaded", Meanwhile::NothingChanges, milliseconds(300), false, Kind::TimedOut},
      {"removed meanwhile", Meanwhile::PlaceholderGoes, milliseconds(300), false, Kind::NotFound},
      // The wait allowed is long; only the stop ends it early.
      {"the application quits", Meanwhile::Stopped, std::chrono::seconds(20), false, Kind::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The first case leaves a real latest.json behind, which would answer the next read at once.
    // The placeholder is written anew because two of the cases remove it.
    fs::remove(file);
    write_text(placeholder, "");
    std::stop_source stop;
    std::thread meanwhile([&] {
      std::this_thread::sleep_for(milliseconds(100));
      switch (c.meanwhile) {
        case Meanwhile::FileComes:
          // The contents go to another name first and are then renamed, so the reader can't see
          // half a file. The placeholder goes last: removed earlier, it would leave a moment with
          // neither file, which a read may report as NotFound, like the case where only the
          // placeholder goes.
          write_text(direct_backups() / ".latest.json.part", R"({"from":"phone"})");
          fs::rename(direct_backups() / ".latest.json.part", file);
          fs::remove(placeholder);
          break;
        case Meanwhile::PlaceholderGoes:
          fs::remove(placeholder);
          break;
        case Meanwhile::Stopped:
          stop.request_stop();
          break;
        case Meanwhile::NothingChanges:
          break;
      }
    });
    const auto started = std::chrono::steady_clock::now();
    auto read = read_backup(places(), "latest.json", waits(c.download, stop.get_token()));
    const auto took = std::chrono::steady_clock::now() - started;
    // Joined before the first assertion. A failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    meanwhile.join();
    ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? read.value()
                                             : std::to_string(static_cast<int>(read.failure().kind)));
    if (c.ok) {
      EXPECT_EQ(read.value(), R"({"from":"phone"})");
    } else {
      EXPECT_EQ(read.failure().kind, c.kind);
      // The failure carries the bare backup name, not the full path, because this is what the
      // message to the user shows.
      EXPECT_EQ(read.failure().path, "latest.json");
    }
    // It waited rather than answering from the first look.
    EXPECT_GE(took, milliseconds(100));
  }
}

TEST_F(BackupFolder, ReadsAFileAndTellsEachWayItCanFail) {
  fs::create_directories(direct_backups());
  write_text(direct_backups() / "latest.json", "{\"a\":\"é\"}");
  // The bytes 0xFF and 0xFE can't occur anywhere in UTF-8.
  write_text(direct_backups() / "bad.json", "\xff\xfe{}");
  write_text(direct_backups() / ".phone.json.icloud", "");
  // A folder under a valid backup name passes the name check and exists, so the read fails only
  // when it treats it as a file. That gives System and not NotFound.
  fs::create_directories(direct_backups() / "folder.json");
  {
    // One byte over the bound, without writing 50 MB.
    const fs::path big = direct_backups() / "big.json";
    write_text(big, "");
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxBackupBytes) + 1), 0);
  }
  auto good = read_backup(places(), "latest.json", waits());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "{\"a\":\"é\"}");

  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"missing.json", Kind::NotFound},
      // Only the placeholder, and it stays one for the whole download wait.
      {"phone.json", Kind::TimedOut},
      {"bad.json", Kind::NotUtf8},
      {"big.json", Kind::TooLarge},
      {"folder.json", Kind::System},
  };
  for (const Case& c : cases) {
    // The short download wait matters only for phone.json, which has nothing but a placeholder.
    // The other names fail without waiting for a download.
    auto read = read_backup(places(), c.name, waits(milliseconds(50)));
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.failure().kind, c.kind) << c.name;
    // For System only the kind is checked; nothing is expected of its path here.
    if (c.kind != Kind::System) {
      EXPECT_EQ(read.failure().path, c.name);
    }
  }
}

TEST_F(BackupFolder, AFileThatVanishesAfterTheListingIsNotFound) {
  fs::create_directories(direct_backups());
  write_text(direct_backups() / "daily-20250101.json", "{}");
  auto listing = list_backups(places(), kLong);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing.value().entries.size(), 1u);
  fs::remove(direct_backups() / "daily-20250101.json");
  // There is no placeholder either, so the read must answer without waiting. The download wait is
  // an hour here, and a read that took the missing file for one still to come would stall the
  // test.
  auto read = read_backup(places(), listing.value().entries[0].raw_name, waits());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().kind, Kind::NotFound);
}

TEST_F(BackupFolder, LinksOutOfTheFolderAreRefused) {
  // Inside the temporary root, so it is cleaned up with the rest, but outside the home folder and
  // the container.
  const fs::path elsewhere = home_.root() / "elsewhere";
  write_text(elsewhere / "secret.json", "{\"secret\":1}");
  // Only Documents is created, since the name "backups" has to be free for the link.
  fs::create_directories(home_.direct() / "Documents");
  // The backups folder itself is a link to a folder outside the container.
  fs::create_directory_symlink(elsewhere, direct_backups());
  auto listed = list_backups(places(), kLong);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.failure().kind, Kind::Outside);
  auto read = read_backup(places(), "secret.json", waits());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().kind, Kind::Outside);
  auto written = write_backup(places(), "mac-latest.json", "{}", kLong);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.failure().kind, Kind::Outside);
  // The refusal has to come before any data is written, or the file would already lie behind the
  // link.
  EXPECT_FALSE(fs::exists(elsewhere / "mac-latest.json"));
  auto status = folder_status(places(), kLong);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.failure().kind, Kind::Outside);

  // A real folder, but a backup name that is a link to a file outside it.
  fs::remove(direct_backups());
  fs::create_directories(direct_backups());
  fs::create_symlink(elsewhere / "secret.json", direct_backups() / "latest.json");
  auto linked = read_backup(places(), "latest.json", waits());
  ASSERT_FALSE(linked.ok());
  // A link in place of the file gives InvalidName, while a link in place of the folder gave
  // Outside.
  EXPECT_EQ(linked.failure().kind, Kind::InvalidName);
  // Writing under that name replaces the link itself and leaves the outside file alone.
  ASSERT_TRUE(write_backup(places(), "latest.json", "{\"new\":1}", kLong).ok());
  EXPECT_FALSE(fs::is_symlink(direct_backups() / "latest.json"));
  EXPECT_EQ(read_text(elsewhere / "secret.json"), "{\"secret\":1}");
}

TEST_F(BackupFolder, WritesArePrivateAtomicAndLeaveNoTemporaryFiles) {
  fs::create_directories(drive_path());
  auto first = write_backup(places(true), "mac-latest.json", "{\"v\":1}", kLong);
  ASSERT_TRUE(first.ok());
  // The second write goes to a name that already exists, so it also covers replacing a file.
  auto second = write_backup(places(true), "mac-latest.json", "{\"v\":2}", kLong);
  ASSERT_TRUE(second.ok());
  const fs::path dir = drive_path() / "Documents" / "backups";
  EXPECT_EQ(read_text(dir / "mac-latest.json"), "{\"v\":2}");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "mac-latest.json").c_str(), &st), 0);
  // The mask leaves just the permission bits, without the file type that st_mode also holds. 0600
  // means that other users can't read the backup.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The time returned by the write must be that of the finished file, in milliseconds: seconds
  // times 1000 plus nanoseconds divided by a million. A caller can then match it with the time a
  // later listing gives.
  EXPECT_DOUBLE_EQ(second.value().modified_at, static_cast<double>(st.st_mtim.tv_sec) * 1000.0 +
                                                   static_cast<double>(st.st_mtim.tv_nsec) / 1e6);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The test created only the drive folder, so this mode was given by the write when it made the
  // backups folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(dir)) names.insert(item.path().filename().string());
  // An exact set, so that a temporary file left under whatever name would show up.
  EXPECT_EQ(names, std::set<std::string>{"mac-latest.json"});

  // Over the bound: refused before anything is touched.
  auto big = write_backup(places(true), "big.json", std::string(kMaxBackupBytes + 1, ' '), kLong);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.failure().kind, Kind::TooLarge);
  EXPECT_FALSE(fs::exists(dir / "big.json"));
}

TEST_F(BackupFolder, AFailedWriteKeepsTheOldFileAndNoTemporaryFile) {
  fs::create_directories(direct_backups());
  write_text(direct_backups() / "mac-latest.json", "old");
  // A folder under the target name makes the final rename fail after the data was written.
  fs::create_directories(direct_backups() / "daily-20250101.json" / "inside");
  auto failed = write_backup(places(), "daily-20250101.json", "new", kLong);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().kind, Kind::System);
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(direct_backups())) {
    names.insert(item.path().filename().string());
  }
  // The blocking folder is still there and no third name has appeared, so the temporary file was
  // removed after the failed rename.
  EXPECT_EQ(names, (std::set<std::string>{"mac-latest.json", "daily-20250101.json"}));
  EXPECT_EQ(read_text(direct_backups() / "mac-latest.json"), "old");
}

TEST_F(BackupFolder, WaitsForAnotherWriterToLetGoOfTheFolder) {
  fs::create_directories(direct_backups());
  const int fd = ::open(direct_backups().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // An flock lock belongs to the open file and not to the process. The write opens the folder for
  // itself, so this lock holds it back although both run in the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::atomic<bool> released{false};
  std::thread holder([&] {
    // The lock is held for 200 ms and then dropped by closing the only descriptor that has it. The
    // write's own bound is an hour, so it doesn't give up first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    released = true;
    ::close(fd);
  });
  auto written = write_backup(places(), "mac-latest.json", "{}", kLong);
  holder.join();
  ASSERT_TRUE(written.ok());
  EXPECT_TRUE(released.load());
}

TEST(BoundedWait, AnswersInTimeOrGivesUpWhileTheWorkFinishesAlone) {
  EXPECT_EQ(run_bounded<int>([] { return 7; }, kLong), 7);
  // The work goes on after run_bounded has given up on it, so the flag is shared through a pointer
  // copied into the lambda. A reference to a local could outlive its variable.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto late = run_bounded<int>(
      [finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *finished = true;
        return 1;
      },
      std::chrono::milliseconds(10));
  // The work takes 300 ms and the bound is 10 ms, so there is no value. The loop that follows
  // waits for the flag and so shows that the abandoned work still runs to its end.
  EXPECT_FALSE(late.has_value());
  while (!*finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // A stop ends the wait although the bound is an hour; the work still ends alone.
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.request_stop();
  });
  auto released = std::make_shared<std::atomic<bool>>(false);
  // This work ends only once released is set, which happens after the result has been checked. An
  // empty answer can therefore come only from the stop, and a run_bounded that waited for its work
  // to finish would never return.
  auto stopped = run_bounded<int>(
      [released] {
        while (!*released) std::this_thread::sleep_for(milliseconds(5));
        return 1;
      },
      kLong, stop.get_token());
  stopper.join();
  EXPECT_FALSE(stopped.has_value());
  *released = true;
}

TEST_F(BackupFolder, FreeSpaceOfTheHomeVolumeOrMinusOne) {
  // Zero is a valid answer for a full volume, so an unknown amount needs a value of its own, -1.
  EXPECT_GE(free_bytes(places(), kLong), 0);
  Places none;
  EXPECT_EQ(free_bytes(none, kLong), -1);
  Places missing = places();
  // A home that is set but doesn't exist gives the same -1 as one that isn't set. The code doesn't
  // fall back to a parent folder that does exist.
  missing.home = home_.root() / "no-such-home";
  EXPECT_EQ(free_bytes(missing, kLong), -1);
}

TEST_F(BackupFolder, ReadsAChosenFileAnywhereUnderTheSameBound) {
  write_text(home_.root() / "pick.json", "{}");
  // 0xC3 needs a continuation byte after it, and "(" isn't one.
  write_text(home_.root() / "pick-bad.json", "\xc3(");
  // The path is taken as it is, outside both backup places and without a Places value.
  auto good = read_any_file(home_.root() / "pick.json", kLong);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "{}");
  auto bad = read_any_file(home_.root() / "pick-bad.json", kLong);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure().kind, Kind::NotUtf8);
  auto missing = read_any_file(home_.root() / "none.json", kLong);
  ASSERT_FALSE(missing.ok());
  // For a chosen file the system's error code is what is checked, not the kind of failure.
  EXPECT_EQ(missing.failure().error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace mirelo::drive
