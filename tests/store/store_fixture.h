#pragma once
// A private XDG_DATA_HOME per test, so the data commands work on a throw-away data folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/common/identity.h"
#include "src/lang.h"

namespace mirelo::testing_support {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `call` in a child process and answers the text it returned, or nullopt when the child
// gave no answer within the bound (it is then killed) or died. For calls that would wait for
// ever or read without end if the code under test were wrong, so such a fault fails one case
// instead of hanging the suite or eating the machine's memory.
inline std::optional<std::string> answer_within(const std::function<std::string()>& call,
                                                std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = call();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd reader{fds[0], POLLIN, 0};
    const int ready = ::poll(&reader, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
    } else {
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fds[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mirelo-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    save("XDG_DATA_HOME", xdg_home_);
    save("HOME", home_);
    ::setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }

  void TearDown() override {
    restore("XDG_DATA_HOME", xdg_home_);
    restore("HOME", home_);
    lang::pin_language_for_tests(std::nullopt);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path data_dir() const { return root_ / "share" / platform::kIdentifier; }
  fs::path data_file() const { return data_dir() / "mirelo-data.json"; }
  fs::path legacy_file() const {
    return root_ / "share" / (std::string(platform::kIdentifier) + ".mac") / "mirelo-data.json";
  }

  fs::path root_;

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    const char* value = std::getenv(name);
    slot = value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> xdg_home_;
  std::optional<std::string> home_;
};

}  // namespace mirelo::testing_support
