// The application's claim on its data folder against another process holding it.

#include "src/data_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/folder_lock.h"
#include "src/lang.h"
#include "tests/store/store_fixture.h"

namespace mirelo::store {
namespace {

using testing_support::answer_within;
using testing_support::DataFolderTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another process that holds the application's lock on `dir` for `hold`, then ends.
class OtherHolder {
 public:
  // Returns only after the child has reported through the pipe that it holds the lock, so a test
  // can rely on the folder being taken from the next line on.
  OtherHolder(const fs::path& dir, std::chrono::milliseconds hold) {
    fs::create_directories(dir);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The lock lives in the child alone. _exit skips destructors, so it is the end of the
      // process that lets go of the lock.
      const auto lock = platform::FolderLock::take(dir, kAppLockFileName);
      const char held = lock.state() == platform::FolderLock::State::Held ? 'y' : 'n';
      static_cast<void>(::write(fds[1], &held, 1));
      std::this_thread::sleep_for(hold);
      ::_exit(0);
    }
    ::close(fds[1]);
    char held = 0;
    // The parent has closed its own write end, so a child that dies without answering makes this
    // read return 0 instead of blocking for good.
    EXPECT_EQ(::read(fds[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    ::close(fds[0]);
  }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;
  // Ends a holder that would otherwise sleep on, and waits for it, so the lock is free and no
  // zombie remains afterwards.
  ~OtherHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class DataFolderLockTest : public DataFolderTest {};

TEST_F(DataFolderLockTest, RefusesWhileAnotherProcessHoldsTheFolderAndWritesNothing) {
  const std::string dir = data_dir().string();
  struct Case {
    const char* language;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"en", "Another Mirelo is using this data folder (" + dir +
                 "). Quit that one first, then open Mirelo again."},
      {"zh", "另一个 Mirelo 正在使用这个数据文件夹（" + dir + "）。请先退出它，再打开 Mirelo。"},
  };
  // Sixty seconds far outlast the two claims of 200 ms, so both meet a held lock.
  OtherHolder other(data_dir(), 60s);
  for (const Case& c : cases) {
    lang::pin_language_for_tests(c.language);
    EXPECT_EQ(claim_data_folder(200ms), c.text);
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(data_dir())) entries.push_back(entry.path());
  // The one entry is the holder's own lock file; the refused claims must add nothing beside it.
  EXPECT_EQ(entries, std::vector<fs::path>{data_dir() / kAppLockFileName});
}

TEST_F(DataFolderLockTest, WaitsForAnInstanceThatIsQuittingAndThenHoldsTheFolder) {
  {
    // The holder ends after 300 ms, well within the 10 s the claim may wait, so the claim must
    // succeed by retrying rather than fail at the first busy answer.
    OtherHolder quitting(data_dir(), 300ms);
    EXPECT_EQ(claim_data_folder(10s), std::nullopt);
  }
  // The claim has to last beyond the call that made it: another process asking now must find the
  // folder busy.
  EXPECT_EQ(answer_within([this] {
              return std::to_string(
                  static_cast<int>(platform::FolderLock::take(data_dir(), kAppLockFileName).state()));
            }),
            std::to_string(static_cast<int>(platform::FolderLock::State::Busy)));
}

}  // namespace
}  // namespace mirelo::store
