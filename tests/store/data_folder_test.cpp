/*
 * Checks where the data folder is, how it is created, how files in it are replaced, and how its
 * lock passes between processes. The folder lookups read their variables from a map, so the real
 * environment plays no part. The lock is mostly judged from a second process through
 * state_in_another_process, since exclusion between processes is what counts. Tests that change
 * the umask, which belongs to the whole process, put it back before their first assertion.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/data_dir.h"
#include "platform/common/folder_lock.h"
#include "platform/common/identity.h"
#include "platform/common/private_file.h"
#include "tests/store/store_fixture.h"

namespace mirelo::platform {
namespace {

using testing_support::answer_within;
using testing_support::DataFolderTest;
using testing_support::mode_of;
using testing_support::put;
using testing_support::slurp;
namespace fs = std::filesystem;

// The returned function owns the map, so it can outlive the call. An unset variable gives no
// value, which differs from a variable set to an empty text.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

TEST(ResolveDataDir, UsesAnAbsoluteXdgDataHomeElseTheHomeFolder) {
  EXPECT_EQ(resolve_data_dir(env_of({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}})),
            fs::path("/x/data") / kIdentifier);
  // The XDG rules say a relative path is to be ignored.
  EXPECT_EQ(resolve_data_dir(env_of({{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}})),
            fs::path("/home/u/.local/share") / kIdentifier);
  EXPECT_EQ(resolve_data_dir(env_of({{"HOME", "/home/u"}})), fs::path("/home/u/.local/share") / kIdentifier);
  EXPECT_EQ(legacy_data_dir(fs::path("/home/u/.local/share") / kIdentifier),
            fs::path("/home/u/.local/share") / (std::string(kIdentifier) + ".mac"));
}

TEST_F(DataFolderTest, CreatesMissingParentsPrivatelyWhateverTheUmask) {
  const fs::path xdg = root_ / "a" / "b";
  // With a umask of 0 nothing is masked away, so the 0700 checked below can come only from the
  // mode the code asks for.
  const mode_t old_umask = ::umask(0);
  const DataDir dir = ensure_data_dir(env_of({{"XDG_DATA_HOME", xdg.string()}}));
  ::umask(old_umask);
  ASSERT_TRUE(dir.ok()) << dir.error.message();
  EXPECT_EQ(dir.path, xdg / kIdentifier);
  for (const fs::path& created : {root_ / "a", xdg, dir.path}) {
    EXPECT_EQ(mode_of(created), 0700u) << created;
  }
  // An existing folder is no error and keeps its bits.
  ::chmod(dir.path.c_str(), 0750);
  EXPECT_TRUE(ensure_data_dir(env_of({{"XDG_DATA_HOME", xdg.string()}})).ok());
  EXPECT_EQ(mode_of(dir.path), 0750u);
}

TEST_F(DataFolderTest, ReportsAFolderThatCannotBeCreated) {
  put(root_ / "file", "x");
  // "file" is a plain file, so no folder can be made beneath it and the system answers ENOTDIR.
  const DataDir dir = ensure_data_dir(env_of({{"XDG_DATA_HOME", (root_ / "file" / "share").string()}}));
  EXPECT_EQ(dir.failure, DataDir::Failure::Create);
  EXPECT_EQ(dir.error.value(), ENOTDIR);

  put(root_ / "share2" / kIdentifier, "a file, not a folder");
  // Here the last part of the path is itself a file. mkdir would answer EEXIST, as it does for an
  // existing folder, so the two must be told apart and the file reported as ENOTDIR.
  EXPECT_EQ(ensure_data_dir(env_of({{"XDG_DATA_HOME", (root_ / "share2").string()}})).error.value(), ENOTDIR);
}

TEST_F(DataFolderTest, ReplaceNeverWritesThroughALinkAtTheTemporaryName) {
  fs::create_directories(root_ / "d");
  put(root_ / "victim", "untouched");
  // The link sits where the replacement writes its temporary file. Following it would overwrite
  // the victim.
  fs::create_symlink(root_ / "victim", root_ / "d" / "f.tmp");
  const auto failed = replace_file(root_ / "d", "f", "f.tmp", "content");
  ASSERT_TRUE(failed.has_value());
  // The failure belongs to writing the temporary file, before anything could take the name "f";
  // ELOOP is the error for a link that may not be followed.
  EXPECT_EQ(failed->stage, ReplaceFailure::Stage::Write);
  EXPECT_EQ(failed->error.value(), ELOOP);
  EXPECT_EQ(slurp(root_ / "victim"), "untouched");
  EXPECT_FALSE(fs::exists(root_ / "d" / "f"));
}

TEST_F(DataFolderTest, CopyOfAMissingSourceReplacesNothing) {
  fs::create_directories(root_ / "d");
  put(root_ / "d" / "f", "current");
  const auto failed = copy_file_replacing(root_ / "missing", root_ / "d", "f", "f.tmp");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->error.value(), ENOENT);
  // The present content survives, so the source has to be opened before the target is touched.
  EXPECT_EQ(slurp(root_ / "d" / "f"), "current");
}

const char* state_name(FolderLock::State state) {
  // Names each state without a default branch, so a compiler can warn when a new one is added.
  // Failed leaves the switch and shares the final return.
  switch (state) {
    case FolderLock::State::Held:
      return "held";
    case FolderLock::State::Busy:
      return "busy";
    case FolderLock::State::Failed:
      break;
  }
  return "failed";
}

// What another process answers when it asks for the lock now.
std::string state_in_another_process(const fs::path& dir) {
  // The lock taken for the question is a temporary that goes away with it, so asking does not keep
  // the folder taken.
  return answer_within([&dir] { return std::string(state_name(FolderLock::take(dir, "app.lock").state())); })
      .value_or("no answer");
}

TEST_F(DataFolderTest, OneProcessHoldsTheFolderLockUntilItLetsGo) {
  const fs::path dir = root_ / "d";
  fs::create_directories(dir);
  {
    const mode_t old_umask = ::umask(0);
    // The umask is 0 here too, so the lock file's 0600 must come from the code.
    FolderLock lock = FolderLock::take(dir, "app.lock");
    ::umask(old_umask);
    ASSERT_EQ(lock.state(), FolderLock::State::Held) << lock.error().message();
    EXPECT_EQ(mode_of(dir / "app.lock"), 0600u);
    EXPECT_EQ(state_in_another_process(dir), "busy");
  }
  EXPECT_EQ(state_in_another_process(dir), "held");
  EXPECT_EQ(FolderLock::take(dir, "app.lock").state(), FolderLock::State::Held);
}

// A program started while the lock is held (a helper, or this program's own image after a
// restart) must not keep it: the lock would outlive the holder, or the restart would find its
// own folder locked.
TEST_F(DataFolderTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
  const fs::path dir = root_ / "d";
  fs::create_directories(dir);
  pid_t child = 0;
  {
    FolderLock lock = FolderLock::take(dir, "app.lock");
    ASSERT_EQ(lock.state(), FolderLock::State::Held);
    char sleep_name[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_name, seconds, nullptr};
    // No file actions are passed, so the child inherits each descriptor not marked close-on-exec.
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  // sleep is still running at this point. Had it inherited the lock's descriptor, the answer would
  // be "busy"; killing it first would make the check meaningless.
  EXPECT_EQ(state_in_another_process(dir), "held");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(DataFolderTest, ALockFileThatIsNotAPlainFileOfOursIsNoLock) {
  const fs::path dir = root_ / "d";
  struct Case {
    const char* kind;
    std::function<void()> make;
    std::error_code error;
  };
  // The link points to a file that does not exist, so opening through it with creation would make
  // "victim"; the check at the end of the loop rules that out. A FIFO opens like a file but is
  // refused for its type.
  const std::vector<Case> cases = {
      {"link",
       [&] { fs::create_symlink(root_ / "victim", dir / "app.lock"); },
       {ELOOP, std::system_category()}},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "app.lock").c_str(), 0600), 0); },
       make_error_code(FileRefusal::NotRegular)},
      {"missing folder", [&] { fs::remove_all(dir); }, {ENOENT, std::system_category()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case starts from an empty folder, because the one before leaves its entry behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make();
    // Opening a FIFO can block until a peer opens it too, so the attempt is made through
    // answer_within rather than directly in the test.
    const auto answer = answer_within([&dir] {
      FolderLock lock = FolderLock::take(dir, "app.lock");
      return std::string(state_name(lock.state())) + " " + lock.error().message();
    });
    EXPECT_EQ(answer, std::string("failed ") + c.error.message());
    EXPECT_FALSE(fs::exists(root_ / "victim"));
  }
}

}  // namespace
}  // namespace mirelo::platform
