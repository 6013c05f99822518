#pragma once
// A private XDG_DATA_HOME per test, so the data commands work on a throw-away data folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "lang.h"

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

  fs::path data_dir() const { return root_ / "share" / "app.mirelo.desktop"; }
  fs::path data_file() const { return data_dir() / "mirelo-data.json"; }
  fs::path legacy_file() const { return root_ / "share" / "app.mirelo.desktop.mac" / "mirelo-data.json"; }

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
