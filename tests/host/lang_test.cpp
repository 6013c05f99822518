/*
 * Checks how the bridge's answers become the interface language and the regional preferences. The
 * parsing functions take their text or a bridge function as a parameter, so most cases feed them
 * through fake_bridge, which hands out whatever next_answer holds at that moment. The two commands
 * run against the real bridge, so their tests look at key order, repeatability and the effect of
 * the environment instead of fixed regional values. Bad input is never fatal in these cases: the
 * language falls back to Chinese, and the preferences fall back to nulls with a line on stderr.
 */
#include "src/lang.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::lang {
namespace {

// The fake bridge answers whatever the running case put here (nullopt: a null pointer).
std::optional<std::string> next_answer;

char* fake_bridge() {
  if (!next_answer) {
    return nullptr;
  }
  // A new copy for each call, so a caller that frees the text leaves next_answer untouched.
  return ::strdup(next_answer->c_str());
}

TEST(Detect, TakesEnglishOnlyFromAnExactEnAnswer) {
  // The match is exact: other capitals, a trailing newline, a longer word, an empty text and a
  // null pointer all end up as "zh".
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"en", "en"},   {"zh", "zh"},      {std::nullopt, "zh"}, {"EN", "zh"},
      {"en\n", "zh"}, {"english", "zh"}, {"", "zh"},
  };
  for (const auto& [answer, language] : cases) {
    next_answer = answer;
    EXPECT_EQ(detect(&fake_bridge), language) << answer.value_or("(null)");
  }
}

TEST(ReadLocalePrefs, KeepsKnownKeysAndRefusesWrongTypes) {
  struct Case {
    std::string text;
    std::optional<LocalePrefs> expected;
  };
  // A key that is absent or null stays empty, and unknown keys are ignored. One bad value costs
  // the whole result: firstWeekday takes 255 but refuses 256, -1 and 2.5, and no fields are kept
  // from a refused text.
  const std::vector<Case> cases = {
      {R"({"region":"GB","uses24HourClock":true,"firstWeekday":2,"languageTag":"en-GB"})",
       LocalePrefs{"GB", true, 2, "en-GB"}},
      {R"({"languageTag":"zh-CN","other":[1],"firstWeekday":null})", LocalePrefs{{}, {}, {}, "zh-CN"}},
      {R"({})", LocalePrefs{}},
      {R"({"firstWeekday":255})", LocalePrefs{{}, {}, 255, {}}},
      {R"({"firstWeekday":256})", std::nullopt},
      {R"({"firstWeekday":-1})", std::nullopt},
      {R"({"firstWeekday":2.5})", std::nullopt},
      {R"({"region":419})", std::nullopt},
      {R"({"uses24HourClock":"yes"})", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"{", std::nullopt},
      // A lone surrogate costs its own character; nesting past the bound is refused unparsed.
      {R"({"region":"G\ud800","languageTag":"zh-CN"})", LocalePrefs{"G\xEF\xBF\xBD", {}, {}, "zh-CN"}},
      {R"({"other":)" + std::string(100000, '[') + std::string(100000, ']') + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto prefs = read_locale_prefs(c.text, error);
    EXPECT_EQ(prefs, c.expected) << c.text;
    // The error text and the result exclude each other: a message is written exactly when nothing
    // is returned.
    EXPECT_EQ(error.empty(), prefs.has_value()) << c.text << ": " << error;
  }
}

TEST(DetectLocalePrefs, FallsBackToAllNullWithALangLine) {
  struct Case {
    std::optional<std::string> answer;
    LocalePrefs expected;
    std::string line_start;  // empty: nothing written
    std::string line_end;
  };
  // A null pointer gives a fixed line. A text that cannot be used gives a line with the reader's
  // message in the middle and the raw text at the end, which is why those cases list a start and
  // an end.
  const std::vector<Case> cases = {
      {R"({"region":"US","uses24HourClock":false,"firstWeekday":1,"languageTag":"en-US"})",
       LocalePrefs{"US", false, 1, "en-US"}, "", ""},
      {std::nullopt, LocalePrefs{}, "[lang] mrl_locale_prefs 返回空指针，地区偏好按默认\n", ""},
      {"null", LocalePrefs{}, "[lang] mrl_locale_prefs 解析失败（", "），地区偏好按默认：null\n"},
      {"{", LocalePrefs{}, "[lang] mrl_locale_prefs 解析失败（", "），地区偏好按默认：{\n"},
      {R"({"firstWeekday":300})", LocalePrefs{}, "[lang] mrl_locale_prefs 解析失败（",
       R"(），地区偏好按默认：{"firstWeekday":300})"
       "\n"},
  };
  for (const auto& c : cases) {
    next_answer = c.answer;
    ::testing::internal::CaptureStderr();
    const LocalePrefs prefs = detect_locale_prefs(&fake_bridge);
    // Ends the capture before the checks run, so that their own failure messages are not swallowed
    // by it.
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(prefs, c.expected) << c.answer.value_or("(null)");
    if (c.line_start.empty()) {
      EXPECT_EQ(written, "");
    } else if (c.line_end.empty()) {
      EXPECT_EQ(written, c.line_start);
    } else {
      EXPECT_TRUE(written.starts_with(c.line_start) && written.ends_with(c.line_end)) << written;
      // For a start and an end that both match, a greater length proves that something stands
      // between them, and that the two did not match overlapping characters.
      EXPECT_GT(written.size(), c.line_start.size() + c.line_end.size()) << "the reader's message is missing";
    }
  }
}

TEST(UiLocalePrefsCommand, AnswersTheFourKeysInOrder) {
  // A false must stay false: it is a known preference and must not turn into the null that stands
  // for an unknown one.
  EXPECT_EQ(to_json(LocalePrefs{"US", false, 2, "en-US"}).dump(),
            R"({"region":"US","uses24HourClock":false,"firstWeekday":2,"languageTag":"en-US"})");
  EXPECT_EQ(to_json(LocalePrefs{}).dump(),
            R"({"region":null,"uses24HourClock":null,"firstWeekday":null,"languageTag":null})");

  // The values depend on the machine that runs the test, so just the keys, their order and a
  // repeated call are checked.
  const Answer first = cmd_ui_locale_prefs();
  ASSERT_TRUE(first.ok());
  std::vector<std::string> keys;
  for (const auto& item : first.json().items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"region", "uses24HourClock", "firstWeekday", "languageTag"}));
  EXPECT_EQ(cmd_ui_locale_prefs().json(), first.json());
}

// LANG is computed once per process from the bridge, so each case runs in a fresh process.
TEST(UiLangDeathTest, FollowsTheBridgeOnceAndTrPicksItsColumn) {
  // This style starts the test binary anew for the child instead of only forking, so a language
  // already computed in the parent is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::string language : {"en", "zh"}) {
    // LANGUAGE is set before the first call and switched to the other language after it, so the
    // second call shows that the first result was kept. The child can report only through its exit
    // status, hence one combined check: 0 when all parts hold, 1 otherwise.
    EXPECT_EXIT(
        {
          ::setenv("LANGUAGE", language == "en" ? "en_GB" : "zh_TW", 1);
          const Answer answer = cmd_ui_lang();
          ::setenv("LANGUAGE", language == "en" ? "zh_TW" : "en_GB", 1);
          const bool ok = answer.ok() && answer.json() == language && cmd_ui_lang().json() == language &&
                          tr("写数据文件失败：", "Couldn't write the data file: ") ==
                              (language == "en" ? "Couldn't write the data file: " : "写数据文件失败：");
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << language;
  }
}

}  // namespace
}  // namespace mirelo::lang
