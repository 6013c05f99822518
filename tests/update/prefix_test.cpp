// Which installed prefixes the updater may swap whole: the swap moves the prefix aside and
// deletes it once the new build runs, so anything in it that is not this application's would be
// lost with it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/update/prefix.h"
#include "platform/update/settings.h"
#include "platform/update/swap.h"

namespace mirelo::platform::update {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p, const std::string& data = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << data;
}

class Prefixes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mirelo-prefix-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    home_ = root_ / "home" / "ann";
    fs::create_directories(home_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // An install of the application: the programs, an icon and the list naming them (and itself).
  static fs::path install(const fs::path& prefix, std::vector<std::string> files = {}) {
    for (const std::string p : {"bin/mirelo", "bin/mirelo-agent", "share/app.mirelo.desktop/icons/icon.png",
                                "share/applications/app.mirelo.desktop.desktop"}) {
      files.push_back(p);
    }
    std::string list;
    for (const auto& f : files) {
      touch(prefix / f);
      list += f + "\n";
    }
    touch(prefix / kInstalledFilesList, list + kInstalledFilesList + "\n");
    return prefix;
  }

  std::string refusal(const fs::path& prefix, const fs::path& home, const std::vector<fs::path>& keep = {}) {
    return prefix_refusal(PrefixRules{prefix, "mirelo", kInstalledFilesList, home, keep});
  }

  fs::path root_;
  fs::path home_;
};

TEST_F(Prefixes, OnlyAPrefixHoldingThisApplicationAloneIsSwappedWhole) {
  const fs::path own = install(home_ / ".local" / "opt" / "mirelo");
  // A test build lists a program the copy made of it leaves out; its empty folder is no one else's.
  const fs::path listed_missing = install(home_ / "opt" / "copy", {"libexec/mirelo-test/mirelo-1.1.8"});
  fs::remove(listed_missing / "libexec" / "mirelo-test" / "mirelo-1.1.8");

  const fs::path notes = install(home_ / "opt" / "notes");
  touch(notes / "notes.txt");
  const fs::path other_lib = install(home_ / "opt" / "lib");
  touch(other_lib / "lib" / "libother.so.1");
  const fs::path other_share = install(home_ / "opt" / "share");
  fs::create_directories(other_share / "share" / "otherapp");
  const fs::path other_program = install(home_ / "opt" / "program");
  touch(other_program / "bin" / "other");
  const fs::path no_list = install(home_ / "opt" / "no-list");
  fs::remove(no_list / kInstalledFilesList);
  // The list's lines name only what lies inside the prefix.
  const fs::path climbing = install(home_ / "opt" / "climbing", {"../notes.txt"});
  touch(climbing / "notes.txt");
  // A listed file reached through a link leads somewhere that is not the prefix's own.
  const fs::path linked = install(home_ / "opt" / "linked");
  fs::rename(linked / "share", home_ / "elsewhere");
  fs::create_directory_symlink(home_ / "elsewhere", linked / "share");
  const fs::path agent_only = install(home_ / "opt" / "agent-only");
  fs::remove(agent_only / "bin" / "mirelo");
  const fs::path holds_data = install(home_ / "apps" / "m");
  fs::create_directories(holds_data / "share" / "data");

  struct Case {
    fs::path prefix;
    std::string refusal;  // a part of the reason; empty: swapped
  };
  const std::vector<Case> cases = {
      {own, ""},
      {listed_missing, ""},
      {notes, "holds notes.txt, which its list of installed files does not name"},
      {other_lib, "holds lib,"},
      {other_share, "holds share/otherapp,"},
      {other_program, "holds bin/other,"},
      {no_list, "has no list of installed files at share/app.mirelo.desktop/install_manifest.txt"},
      {climbing, "holds notes.txt,"},
      {linked, "holds share,"},
      {agent_only, "holds no bin/mirelo"},
      {holds_data, "holds the user's folder"},
      {home_ / "missing", "holds no bin/mirelo"},
      {"/usr", "shared with other programs"},
      {"/", "shared with other programs"},
  };
  for (const auto& c : cases) {
    const std::string why = refusal(c.prefix, home_, {holds_data / "share" / "data"});
    if (c.refusal.empty()) {
      EXPECT_EQ(why, "") << c.prefix;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.prefix << ": " << why;
    }
  }
}

// ~/.local and the home folder hold other programs' files even when everything in them happens
// to be listed; they are recognised however HOME spells them.
TEST_F(Prefixes, TheHomeFolderAndLocalAreRefusedWhateverHomeIsCalled) {
  const fs::path real_home = root_ / "var" / "home" / "bob";
  install(real_home / ".local");
  fs::create_directories(root_ / "var" / "home");
  const fs::path link_home = root_ / "home" / "bob";
  fs::create_directory_symlink(real_home, link_home);
  struct Case {
    fs::path prefix;
    fs::path home;
  };
  const std::vector<Case> cases = {
      {real_home / ".local", link_home},
      {link_home / ".local", real_home},
      {link_home / ".local", link_home},
      {real_home / ".local" / ".", fs::path(link_home.string() + "/")},
      {real_home / ".local", fs::path(real_home.string() + "//")},
      {fs::path(link_home.string() + "/.local/"), real_home / "." / ".." / "bob"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(refusal(c.prefix, c.home).find("shared with other programs"), std::string::npos)
        << c.prefix << " with HOME " << c.home;
  }
  EXPECT_EQ(refusal(real_home / ".local", home_), "") << "the same tree is an own prefix for another user";
}

TEST_F(Prefixes, UnfinishedSwapsBesideThePrefixAreRemoved) {
  const fs::path prefix = install(root_ / "opt" / "mirelo");
  for (const std::string name : {".mirelo.new-a1B2c3", ".mirelo.new-zzzzzz"}) {
    touch(root_ / "opt" / name / "bin" / "mirelo");
  }
  // Not the names a swap gives: someone else's.
  for (const std::string name :
       {".mirelo.new-long-name", "mirelo.new-a1B2c3", ".other.new-a1B2c3", ".mirelo.old2"}) {
    touch(root_ / "opt" / name);
  }
  remove_unfinished_swaps(prefix);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_ / "opt")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".mirelo.new-long-name", ".mirelo.old2", ".other.new-a1B2c3",
                                            "mirelo", "mirelo.new-a1B2c3"}));
}

}  // namespace
}  // namespace mirelo::platform::update
