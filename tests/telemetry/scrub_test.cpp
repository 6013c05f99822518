// What leaves the process in a crash report: the home folder hidden as whole path components,
// in every text of the event; machine and user records removed.

#include "src/telemetry/scrub.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

namespace mirelo::telemetry {
namespace {

TEST(ReplaceHome, OnlyWholePathComponents) {
  struct Case {
    const char* home;
    const char* text;
    const char* expected;
  } cases[] = {
      {"/home/al", "/home/al/bin/mirelo", "~/bin/mirelo"},
      {"/home/al", "/home/al", "~"},
      {"/home/al", "open '/home/al/x' and \"/home/al\"", "open '~/x' and \"~\""},
      {"/home/al", "file:///home/al/a.txt", "file://~/a.txt"},
      {"/home/al", "/home/al:/home/al/b", "~:~/b"},
      // Another user's folder that merely starts with the same letters stays whole.
      {"/home/al", "/home/alice/notes and /home/al.bak", "/home/alice/notes and /home/al.bak"},
      // A longer path that happens to end with the home folder is another folder.
      {"/home/al", "/srv/home/al/x", "/srv/home/al/x"},
      {"/home/al", "at /home/al/a, /home/al/b", "at ~/a, ~/b"},
      {"", "/home/al/x", "/home/al/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_home(c.text, c.home), c.expected) << c.home << " | " << c.text;
  }
}

// The map is captured by value, so the lookup stays valid after the caller's map is gone. An empty
// variable is answered as unset, which is why an empty HOME leads to the password database below.
platform::EnvLookup env_of(const std::map<std::string, std::string>& vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

TEST(ScrubHome, FromHomeOrThePasswordDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  // getpwuid gives null for a user without an entry, and the next line reads through the pointer.
  ASSERT_NE(entry, nullptr);
  // Copied at once, because the entry lives in storage that a later getpwuid call may overwrite.
  std::string database = entry->pw_dir;
  while (database.size() > 1 && database.back() == '/') database.pop_back();
  // The loop above stops at a single slash, so a root home ends up here and becomes empty: nothing
  // to hide.
  if (database == "/") database.clear();
  // Only an unset or empty HOME falls back to the database. One that is set but unusable, such as
  // "/" or a relative path, gives an empty result instead.
  struct Case {
    std::map<std::string, std::string> vars;
    std::string expected;
  } cases[] = {
      {{{"HOME", "/home/al"}}, "/home/al"},
      {{{"HOME", "/home/al///"}}, "/home/al"},
      // "/" would turn every path into "~"-something; there is no user folder to hide.
      {{{"HOME", "/"}}, ""},
      {{{"HOME", "relative/dir"}}, ""},
      {{}, database},
      {{{"HOME", ""}}, database},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub_home(env_of(c.vars)), c.expected);
}

// The paths sit at different depths and under different keys, in objects as well as arrays, so a
// scrubber that knew only a few fields would fail. Of the device record only the name goes and the
// architecture stays; the number in "extra" passes through unchanged.
TEST(Scrub, RemovesRecordsAndHidesHomeEverywhere) {
  const Json event = Json::parse(R"({
    "event_id": "e",
    "server_name": "als-laptop",
    "user": {"id": "1000", "username": "al"},
    "message": "failed in /home/al/x",
    "logentry": {"formatted": "see /home/al/log"},
    "exception": {"values": [{"type": "E", "value": "/home/al/data.json: bad",
      "stacktrace": {"frames": [{"abs_path": "/home/al/src/a.cpp", "filename": "/home/al/src/a.cpp",
                                 "package": "/home/al/.local/bin/mirelo", "instruction_addr": "0x1"}]}}]},
    "threads": {"values": [{"stacktrace": {"frames": [{"package": "/home/al/lib/libx.so"}]}}]},
    "breadcrumbs": {"values": [{"message": "opened /home/al/y"}]},
    "extra": {"path": "/home/al/z", "n": 3},
    "contexts": {"device": {"name": "als-laptop", "arch": "x86_64"}, "os": {"name": "Linux"}},
    "debug_meta": {"images": [{"type": "elf", "code_file": "/home/al/.local/bin/mirelo"},
                              {"type": "symbolic", "code_file": "/home/al/lib/libx.so"}]}
  })");
  const Json expected = Json::parse(R"({
    "event_id": "e",
    "message": "failed in ~/x",
    "logentry": {"formatted": "see ~/log"},
    "exception": {"values": [{"type": "E", "value": "~/data.json: bad",
      "stacktrace": {"frames": [{"abs_path": "~/src/a.cpp", "filename": "~/src/a.cpp",
                                 "package": "~/.local/bin/mirelo", "instruction_addr": "0x1"}]}}]},
    "threads": {"values": [{"stacktrace": {"frames": [{"package": "~/lib/libx.so"}]}}]},
    "breadcrumbs": {"values": [{"message": "opened ~/y"}]},
    "extra": {"path": "~/z", "n": 3},
    "contexts": {"device": {"arch": "x86_64"}, "os": {"name": "Linux"}},
    "debug_meta": {"images": [{"type": "elf", "code_file": "~/.local/bin/mirelo"},
                              {"type": "symbolic", "code_file": "~/lib/libx.so"}]}
  })");
  // Whole events are compared, so a field lost or altered by mistake fails the test just as a
  // leftover path does.
  EXPECT_EQ(scrub(event, {"/home/al"}), expected);
}

// A home folder reached through a link: the program's own path and its libraries' are written
// with the link resolved, HOME as the user set it; both spellings are hidden.
TEST(Scrub, HidesTheHomeFolderAlsoWithItsLinksResolved) {
  // A writable array, because mkdtemp replaces the X characters in place; root is built from it
  // afterwards.
  char pattern[] = "/tmp/mirelo-scrub-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  const std::filesystem::path real = root / "var" / "home" / "ann";
  std::filesystem::create_directories(real);
  std::filesystem::create_directories(root / "home");
  std::filesystem::create_directory_symlink(real, root / "home" / "ann");
  const std::string link = (root / "home" / "ann").string();

  const std::vector<std::string> homes = scrub_homes(env_of({{"HOME", link + "/"}}));
  // The resolved folder comes first, then the spelling from HOME without its trailing slash. For a
  // root of /tmp/r these are /tmp/r/var/home/ann and /tmp/r/home/ann.
  EXPECT_EQ(homes, (std::vector<std::string>{real.string(), link}));
  // Without a link both spellings are the same, and the folder is listed once.
  EXPECT_EQ(scrub_homes(env_of({{"HOME", real.string()}})), std::vector<std::string>{real.string()});

  const Json event = Json{{"message", "crashed in " + real.string() + "/.local/opt/mirelo/bin/mirelo"},
                          {"debug_meta",
                           {{"images", Json::array({Json{{"code_file", real.string() + "/lib/x.so"}},
                                                    Json{{"code_file", link + "/lib/y.so"}}})}}}};
  const Json scrubbed = scrub(event, homes);
  EXPECT_EQ(scrubbed["message"], "crashed in ~/.local/opt/mirelo/bin/mirelo");
  EXPECT_EQ(scrubbed["debug_meta"]["images"][0]["code_file"], "~/lib/x.so");
  EXPECT_EQ(scrubbed["debug_meta"]["images"][1]["code_file"], "~/lib/y.so");
  // The search runs over the serialized event, so it would also find a spelling left under a key
  // that the checks above do not name.
  for (const auto& home : homes) EXPECT_EQ(scrubbed.dump().find(home), std::string::npos) << scrubbed.dump();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace mirelo::telemetry
