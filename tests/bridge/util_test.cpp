/*
 * Tests the bridge's text helpers: copying strings into memory the caller frees, writing JSON,
 * repairing UTF-8 and choosing between Chinese and English. The language choice is tested at two
 * levels. ui_is_en_for gets lists of preferences directly, while mrl_ui_lang and loc take theirs
 * from the environment and run in child processes, where several threads ask at once and the
 * environment then changes.
 */
#include "bridge/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/mrl_lang.h"
#include "tests/bridge/test_env.h"

namespace mirelo::bridge {
namespace {

// The copies must be released with std::free; a unique_ptr without this deleter would call delete
// on them.
struct FreeText {
  void operator()(char* p) const { std::free(p); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

TEST(CString, CopiesTheBytesIntoATextTheCallerFrees) {
  for (const std::string& text : {std::string(), std::string("zh"), std::string("提醒 ✓ 😀")}) {
    OwnedText copy(cString(text));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy.get()), text);
    // Cast to void pointers so that a failure prints the two addresses and not the text behind
    // them.
    EXPECT_NE(static_cast<const void*>(copy.get()), static_cast<const void*>(text.data()));
  }
}

TEST(JsonString, WritesCompactJsonOrNullWhenTheValueCannotBeWritten) {
  // An ordered_json keeps the order of insertion. A plain json would sort the keys and write
  // error, items, ok.
  nlohmann::ordered_json value = {{"ok", false}, {"error", "读取失败"}, {"items", {1, 2.5, nullptr, "x"}}};
  EXPECT_EQ(jsonString(value), R"({"ok":false,"error":"读取失败","items":[1,2.5,null,"x"]})");
  EXPECT_EQ(jsonString(nlohmann::json(nullptr)), "null");
  // A text that is not UTF-8 cannot be written as JSON.
  EXPECT_EQ(jsonString(nlohmann::json{{"name", std::string("bad \xff byte")}}), "null");
  // 0xC3 opens a two-byte character whose second byte never comes. One bad element makes the whole
  // answer null, not just its place in the array.
  EXPECT_EQ(jsonString(nlohmann::ordered_json::array({std::string("\xC3")})), "null");
}

TEST(ReadText, RepairsInvalidUtf8AndReadsNullAsEmpty) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A cut-off character counts once while its bytes are a valid beginning: E4 B8 gives one mark.
  // Bytes that can't begin or continue a character count one by one: A0 may not follow ED, so ED
  // A0 80 gives three.
  const std::vector<Case> cases = {
      {"valid mixed text", "a 中 😀", "a 中 😀"},
      {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte character counts once", "a\xE4\xB8", "a" + fffd},
      {"truncated four-byte character counts once", "\xF0\x9F\x98!", fffd + "!"},
      {"overlong encoding", "\xC0\xAF", fffd + fffd},
      {"surrogate half", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"byte never used in UTF-8", "x\xFFy", "x" + fffd + "y"},
  };
  for (const auto& c : cases) {
    const std::string original = c.in;
    EXPECT_EQ(read_text(c.in.c_str()), c.out) << c.name;
    EXPECT_EQ(c.in, original) << c.name << ": the argument must not be changed";
  }
  EXPECT_EQ(read_text(nullptr), "");
}

TEST(UiIsEnFor, ChoosesEnglishUnlessTheFirstPreferredLanguageIsChineseOrMissing) {
  struct Case {
    std::vector<std::string> preferred;
    bool en;
  };
  // Only the first entry counts. An empty one is treated as missing even with en-US behind it, and
  // "z" is too short to be Chinese, so it means English.
  const std::vector<Case> cases = {
      {{"zh-Hant-TW", "en-US"}, false},
      {{"en-US", "zh-Hans-CN"}, true},
      {{"ZH-hans"}, false},
      {{}, false},
      {{"", "en-US"}, false},
      {{"fr-FR"}, true},
      {{"z"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui_is_en_for(c.preferred), c.en) << ::testing::PrintToString(c.preferred);
  }
}

// The flag is decided once per process, so each case runs in a fresh process of its own.
TEST(UiLanguageDeathTest, IsDecidedOnceFromTheEnvironmentAndKeptForTheProcess) {
  // This style runs the test binary again for the child, so no language decided earlier in the
  // parent is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // LANGUAGE wins over LANG, as the first two rows show. A C locale names no language and ends in
  // Chinese, like no setting at all.
  const std::vector<Case> cases = {
      {"en_US:zh_CN", "zh_CN.UTF-8", "en"},
      {"zh_TW:en_US", "en_US.UTF-8", "zh"},
      {nullptr, "fr_FR.UTF-8", "en"},
      {nullptr, "C.UTF-8", "zh"},
      {nullptr, nullptr, "zh"},
  };
  for (const auto& c : cases) {
    const auto expected = std::string(c.expected);
    EXPECT_EXIT(
        {
          testing_support::ScopedEnv env(
              {{"LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt},
               {"LC_ALL", std::nullopt},
               {"LC_MESSAGES", std::nullopt},
               {"LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt}});
          std::vector<std::string> answers(8);
          std::vector<std::thread> threads;
          threads.reserve(answers.size());
          for (auto& answer : answers) {
            // Eight first calls compete for the one decision. Each thread writes to its own
            // element of a vector that no longer grows, so the references stay valid.
            threads.emplace_back([&answer] { answer = OwnedText(mrl_ui_lang()).get(); });
          }
          for (auto& t : threads) {
            // Every thread has to end before LANGUAGE is changed, since setenv must not run beside
            // code that reads the environment.
            t.join();
          }
          ::setenv("LANGUAGE", expected == "en" ? "zh_CN" : "en_US", 1);
          const bool stable = OwnedText(mrl_ui_lang()).get() == expected;
          bool all = stable && loc("中文", "English") == (expected == "en" ? "English" : "中文");
          for (const auto& answer : answers) {
            all = all && answer == expected;
          }
          std::exit(all ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "LANGUAGE=" << (c.language ? c.language : "(unset)") << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
}  // namespace mirelo::bridge
