/*
 * Tests the desktop entry that switches autostart on and off, using real files in a temporary
 * folder made for each test. What enable writes is read back with GLib's own key file and shell
 * parsers, so the quoting is judged by an independent reader. The reading side gets hand-written
 * entries and a path that cannot be read. The lookup of the autostart folder runs on small tables
 * instead of the process environment.
 */
#include "platform/autostart/autostart.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mirelo::platform::Autostart;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mirelo-autostart-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the pattern's own buffer and returns a pointer
    // into it, so the buffer must be writable; path_ keeps a copy.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// How a desktop reads the Exec line back: the key file's string unescaping, the shell-like split,
// then the doubled percent signs.
std::vector<std::string> exec_argv(const fs::path& file) {
  GKeyFile* keys = g_key_file_new();
  std::vector<std::string> out;
  // If the file does not load, or Exec is missing or does not split, the result stays empty. That
  // never equals the one-path list the test expects, so the test fails with a message.
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    // The key file read has already halved the backslashes, and this split removes the quotes and
    // halves them again. Four backslashes in the file become two, then one in the argument.
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
      for (gchar** a = argv; *a; ++a) {
        std::string arg = *a;
        // The search goes on after the percent sign that was kept, so "%%%%" ends as "%%" and does
        // not shrink to a single one.
        for (std::size_t at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1)) {
          arg.erase(at, 1);
        }
        out.push_back(arg);
      }
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(keys);
  return out;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(AutostartEntry, ExecLineReadsBackAsTheOneProgramPath) {
  const std::vector<std::string> paths = {
      "/opt/mirelo/bin/mirelo",
      "/home/a b/bin/mirelo",
      "/home/it's \"quoted\"/mirelo",
      "/home/back\\slash/mirelo",
      "/home/100%/mirelo",
      "/home/$HOME/`id`/mirelo",
      "/home/tab\there/mirelo",
      "/home/semi;colon&amp|pipe/mirelo",
      "/home/new\nline/mirelo",
  };
  TempDir dir;
  // Every round uses the same folder and file name, so enable must also replace the entry left by
  // the path before. Comparing with a one-element list catches a path that was split at a space.
  for (const auto& path : paths) {
    Autostart entry(dir.path(), "app.test.desktop", "Mirelo", "app.test", path);
    ASSERT_EQ(entry.enable(), std::nullopt) << path;
    EXPECT_EQ(exec_argv(entry.file()), std::vector<std::string>{path}) << read_all(entry.file());
  }
}

TEST(AutostartEntry, ExecLineFormsForTheDesktopRules) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // A plain path stays without quotes, and a percent sign alone is doubled without them. A dollar
  // sign takes one backslash inside the quotes, which the key file's own escaping then doubles.
  const std::vector<Case> cases = {
      {"/opt/mirelo/bin/mirelo", "/opt/mirelo/bin/mirelo"},
      {"/a b/mirelo", "\"/a b/mirelo\""},
      // A literal backslash in a quoted argument takes four.
      {"/a\\b/mirelo", R"("/a\\\\b/mirelo")"},
      {"/100%/mirelo", "/100%%/mirelo"},
      {"/a$b/mirelo", R"("/a\\$b/mirelo")"},
  };
  for (const auto& c : cases) EXPECT_EQ(mirelo::platform::desktop_exec_argument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, StateIsReadBackFromTheFile) {
  TempDir dir;
  // The autostart subfolder does not exist yet, so the first query must answer "off" without an
  // error, and enable must create the folder.
  Autostart entry(dir.path() / "autostart", "app.test.desktop", "Mirelo", "app.test", "/opt/m/bin/mirelo");
  std::string error;
  EXPECT_FALSE(entry.is_enabled(error));
  EXPECT_EQ(error, "");
  ASSERT_EQ(entry.enable(), std::nullopt);
  EXPECT_TRUE(entry.is_enabled(error));
  struct stat st {};
  ASSERT_EQ(::stat(entry.file().c_str(), &st), 0);
  // The mask strips the file type bits from the mode; what remains must be read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(entry.enable(), std::nullopt);  // again: still one entry
  // Counting everything in the folder also catches a temporary file left behind by the write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "autostart"), fs::directory_iterator()), 1);
  ASSERT_EQ(entry.disable(), std::nullopt);
  EXPECT_FALSE(entry.is_enabled(error));
  EXPECT_FALSE(fs::exists(entry.file()));
  EXPECT_EQ(entry.disable(), std::nullopt);  // already off
  EXPECT_EQ(error, "");
}

TEST(AutostartEntry, DesktopSwitchesThatTurnAnEntryOff) {
  struct Case {
    const char* text;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", true},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
      {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
      // The switches count only in the entry's own group.
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"# Hidden=true\n[Desktop Entry]\nExec=x\n", true},
  };
  TempDir dir;
  Autostart entry(dir.path(), "app.test.desktop", "Mirelo", "app.test", "/opt/m/bin/mirelo");
  for (const auto& c : cases) {
    // The unnamed stream truncates the old text and closes at the end of this statement, so the
    // entry is complete on disk before it is queried.
    std::ofstream(entry.file()) << c.text;
    std::string error;
    EXPECT_EQ(entry.is_enabled(error), c.enabled) << c.text;
    EXPECT_EQ(error, "");
  }
}

TEST(AutostartEntry, UnreadableEntryIsAnErrorNotAnAnswer) {
  TempDir dir;
  Autostart entry(dir.path(), "app.test.desktop", "Mirelo", "app.test", "/opt/m/bin/mirelo");
  // A folder in the entry's place exists but cannot be read as a file, whichever user runs the
  // tests. The query must therefore set an error, and enable must fail too.
  fs::create_directory(entry.file());
  std::string error;
  EXPECT_FALSE(entry.is_enabled(error));
  EXPECT_NE(error, "");
  EXPECT_NE(entry.enable(), std::nullopt);
}

TEST(AutostartEntry, FolderFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> dir;
  };
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, fs::path("/c/autostart")},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, fs::path("/h/.config/autostart")},
      {{{"HOME", "/h"}}, fs::path("/h/.config/autostart")},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An XDG_CONFIG_HOME that is not absolute is passed over in favour of HOME, and with neither
    // variable there is no folder at all.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(mirelo::platform::autostart_dir(env), c.dir);
  }
}
