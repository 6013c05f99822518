// The user's switch: the "telemetry-off" marker in the data folder, read by telemetry_config and
// written by telemetry_set_enabled.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/common/identity.h"
#include "src/telemetry/telemetry.h"

namespace mirelo::telemetry {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/42";

class Switch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirelo-switch-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern));
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::unsetenv("MIRELO_SENTRY_TEST");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_ / "data", fs::perms::owner_all, ec);
    fs::remove_all(root_);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("MIRELO_SENTRY_TEST");
  }
  fs::path data() const { return root_ / "data" / platform::kIdentifier; }
  fs::path marker() const { return data() / "telemetry-off"; }

  fs::path root_;
};

TEST_F(Switch, ConfigFollowsTheMarkerAndTheBuild) {
  EXPECT_EQ(marker_path(), marker());
  EXPECT_EQ(config(Settings{kDsn, {}}).dump(),
            std::string(R"({"enabled":true,"build_allows":true,"user_enabled":true,"dsn":")") + kDsn +
                R"(","release":"mirelo-desktop@1.1.7","environment":"production","self_test":false})");
  // A build without a DSN never reports, whatever the user chose.
  EXPECT_EQ(
      config(Settings{"", {}}).dump(),
      R"({"enabled":false,"build_allows":false,"user_enabled":true,"dsn":"","release":"mirelo-desktop@1.1.7","environment":"production","self_test":false})");

  ASSERT_FALSE(set_enabled(false));
  const Json off = config(Settings{kDsn, {}});
  EXPECT_FALSE(off.at("enabled"));
  EXPECT_FALSE(off.at("user_enabled"));
  // Off at start: no client for this process.
  EXPECT_FALSE(init(Settings{kDsn, {}}));
  ASSERT_FALSE(set_enabled(true));
  EXPECT_TRUE(config(Settings{kDsn, {}}).at("enabled"));
}

TEST_F(Switch, SelfTestOnlyForExactlyOne) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"true", false}, {"11", false}, {"", false}, {" 1", false}};
  for (const Case& c : cases) {
    ::setenv("MIRELO_SENTRY_TEST", c.value, 1);
    EXPECT_EQ(config(Settings{kDsn, {}}).at("self_test"), c.on) << c.value;
  }
}

TEST_F(Switch, TurningOffTwiceLeavesOnePrivateEmptyMarker) {
  EXPECT_FALSE(set_enabled(true));  // no marker: nothing to delete
  const mode_t old_mask = ::umask(0);
  const auto first = set_enabled(false);
  const auto second = set_enabled(false);
  ::umask(old_mask);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(fs::is_regular_file(marker()));
  EXPECT_EQ(fs::file_size(marker()), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(marker().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(user_enabled());
}

TEST_F(Switch, AMarkerThatCannotBeCheckedCountsAsOff) {
  // The data folder resolves through a link that loops: whether a marker is there is unknown.
  fs::create_directories(root_ / "data");
  fs::create_directory_symlink(data(), data());
  EXPECT_FALSE(user_enabled());
  // A file where the folder should be: the marker certainly is not there.
  fs::remove(data());
  std::ofstream(data()).put('x');
  EXPECT_TRUE(user_enabled());
}

TEST_F(Switch, FailuresAnswerTheSystemText) {
  // The data folder cannot be made: a file stands in its way.
  fs::create_directories(root_ / "data");
  std::ofstream(data()).put('x');
  const auto not_written = set_enabled(false);
  ASSERT_TRUE(not_written);
  EXPECT_EQ(*not_written, std::error_code(ENOTDIR, std::system_category()).message());
  fs::remove(data());

  // A marker that cannot be deleted stays, and reporting stays off.
  fs::create_directories(marker() / "inside");
  const auto not_deleted = set_enabled(true);
  ASSERT_TRUE(not_deleted);
  EXPECT_EQ(*not_deleted, std::error_code(EISDIR, std::system_category()).message());
  EXPECT_FALSE(user_enabled());

  const Answer answer = cmd_telemetry_set_enabled(true);
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), *not_deleted);
}

}  // namespace
}  // namespace mirelo::telemetry
