// The place search: trimming, the addresses it tries, the command's answer, and a real opening
// through recording handlers installed in a private desktop set-up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/maps.h"
#include "bridge/mrl_maps.h"
#include "platform/common/glib_ptr.h"
#include "src/maps.h"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// Besides ASCII blanks, the ends may hold an ideographic space, a no-break space, a line separator
// or a next-line character. Spaces inside are left alone: "a  b" keeps both of them.
TEST(MapsQuery, TrimsUnicodeSpaceAndLineBreaksAtBothEndsOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  West Lake  ", "West Lake"},
      {"\n\t西湖 断桥\r\n", "西湖 断桥"},
      {"\u3000\u00a0故宫\u2028\u0085", "故宫"},
      {" \n \t ", ""},
      {"", ""},
      {"a  b", "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(bridge::trim_query(c.in), c.out) << c.in;
}

// Addresses are listed in the order they are to be tried: the maps: one first when a handler
// exists, and the web one last in each case.
TEST(MapsQuery, ThePlaceIsOneEncodedQValueWhateverItHolds) {
  const std::string web = "https://maps.example.org/search";
  // Characters with a meaning in an address are encoded, so the query cannot add a parameter or
  // change the scheme: "&" becomes %26 and "+" becomes %2B, while a space is %20. The two Chinese
  // characters become their six UTF-8 bytes.
  struct Case {
    const char* query;
    bool maps_handler;
    std::vector<std::string> addresses;
  } cases[] = {
      {"West Lake", true, {"maps:q=West%20Lake", web + "?q=West%20Lake"}},
      {"West Lake", false, {web + "?q=West%20Lake"}},
      {"a&b=c#d?e/f+g", false, {web + "?q=a%26b%3Dc%23d%3Fe%2Ff%2Bg"}},
      {"西湖", false, {web + "?q=%E8%A5%BF%E6%B9%96"}},
      {"file:///etc/passwd",
       true,
       {"maps:q=file%3A%2F%2F%2Fetc%2Fpasswd", web + "?q=file%3A%2F%2F%2Fetc%2Fpasswd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge::maps_addresses(c.query, c.maps_handler, web), c.addresses) << c.query;
  }
}

// A base that already has a query or a fragment is refused because "?q=" is appended to it: after
// "?x=1" it would not start a query, and after "#top" it would belong to the fragment.
TEST(MapsQuery, OnlyAPlainHttpsWebBaseIsUsed) {
  struct Case {
    const char* base;
    bool used;
  } cases[] = {
      {"https://maps.example.org/search", true},
      {"http://maps.example.org/search", false},
      {"https://maps.example.org/?x=1", false},
      {"https://maps.example.org/#top", false},
      {"file:///tmp/map", false},
      {"", false},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    // With no maps handler the list can hold only the web address, so its size alone tells whether
    // the base was accepted: one entry or none.
    EXPECT_EQ(bridge::maps_addresses("x", false, c.base).size(), c.used ? 1U : 0U) << c.base;
  }
}

// A private desktop: XDG folders of its own, the given schemes handled by a script that writes
// each address it receives to a record file.
class Desktop {
 public:
  // Has to run before the process first looks up a handler, because the files and the variables
  // set here are what that lookup reads.
  explicit Desktop(const std::vector<std::string>& schemes) {
    root_ = fs::temp_directory_path() / ("mirelo-maps-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "none");
    const fs::path recorder = root_ / "record.sh";
    // The script appends, so a second opening adds a second line and shows up in the comparison
    // instead of replacing the first.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root_ / "record").string()
                            << "'\n";
    // The desktop entry runs the script directly, so it needs the execute permission, which a
    // newly written file does not have.
    fs::permissions(recorder, fs::perms::owner_all);
    std::ostringstream defaults;
    defaults << "[Default Applications]\n";
    // For "maps" this writes mirelo-test-maps.desktop and makes it the default for
    // x-scheme-handler/maps. The %u in its Exec line passes the address to the script as $1.
    for (const std::string& scheme : schemes) {
      const std::string name = "mirelo-test-" + scheme + ".desktop";
      std::ofstream(root_ / "data/applications" / name)
          << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string() << " %u\n"
          << "MimeType=x-scheme-handler/" << scheme << ";\n";
      defaults << "x-scheme-handler/" << scheme << "=" << name << "\n";
    }
    std::ofstream(root_ / "config/mimeapps.list") << defaults.str();
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // The folder "none" exists but stays empty, which keeps the machine's own handlers and
    // defaults out of the test.
    setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  ~Desktop() { fs::remove_all(root_); }

  // Runs the main loop until the record holds a line or the bound passes; answers the record.
  std::string record_after_loop(std::chrono::milliseconds bound) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      // The FALSE argument keeps each iteration from blocking, so pending work is drained and the
      // deadline is still checked on time.
      while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
      }
      // The line is written by a separate process, so its arrival is not an event of this loop and
      // the file has to be polled.
      std::ifstream in(root_ / "record");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!text.empty()) {
        // Any second opening would come right after the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
        }
        // Read again from the start, because the first text was taken before the pause and would
        // miss a second line.
        std::ifstream again(root_ / "record");
        return {(std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An empty answer means the bound passed without an opening, which is the expected result for
    // a query that must open nothing.
    return {};
  }

 private:
  fs::path root_;
};

// Each case runs in a process of its own: the desktop's handler table is read once per process.
// The desktop is gone before the exit, which unwinds nothing.
void opens(const std::vector<std::string>& schemes, const std::string& query, const std::string& expected) {
  // The exit status is what the parent sees: 0 when all is as expected, 2 for a wrong answer from
  // the command, 3 for a wrong record.
  int code = 0;
  {
    Desktop desktop(schemes);
    const Answer answer = maps::cmd_open_maps(query);
    // Expecting nothing means waiting out the full bound, so that bound is one second. An expected
    // line ends the wait early, so ten seconds merely allows for a slow machine.
    const std::string record = desktop.record_after_loop(std::chrono::seconds(expected.empty() ? 1 : 10));
    if (!answer.ok() || !answer.json().is_null()) {
      code = 2;
    } else if (record != expected) {
      static_cast<void>(fprintf(stderr, "record: [%s] expected: [%s]\n", record.c_str(), expected.c_str()));
      code = 3;
    }
  }
  std::exit(code);
}

TEST(OpenMaps, TheMapsHandlerWhenInstalledElseTheWebMapNeverBoth) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string web = MIRELO_MAPS_WEB_BASE;
  // Both schemes have handlers here, yet the record must be the single maps: line; a web opening
  // on top of it would add a line and give exit status 3.
  EXPECT_EXIT(opens({"maps", "https"}, "  West Lake & Co \n", "maps:q=West%20Lake%20%26%20Co\n"),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(opens({"https"}, "  West Lake & Co \n", web + "?q=West%20Lake%20%26%20Co\n"),
              testing::ExitedWithCode(0), "");
}

TEST(OpenMaps, NothingOpensForBlankOrNulQueriesAndTheAnswerIsStillNull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(opens({"maps", "https"}, " \n\t\u3000", ""), testing::ExitedWithCode(0), "");
  // The explicit length of 9 keeps the NUL and the word after it. The query must be dropped whole,
  // not shortened to "West" and opened.
  EXPECT_EXIT(opens({"maps", "https"}, std::string("West\0Lake", 9), ""), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mirelo
