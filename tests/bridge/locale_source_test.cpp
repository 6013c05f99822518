/*
 * Tests how locale names and glibc's locale data become language tags, a region, a clock style and
 * a first weekday. The tests of variable precedence use lookup tables, so the machine's own
 * settings cannot change them. Only the last test loads real locale data, and its final part needs
 * locales compiled for the run.
 */
#include "platform/common/locale_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/test_env.h"

namespace mirelo::platform {
namespace {

using testing_support::table_env;

TEST(LanguageTagOfLocale, NormalisesPosixLocaleNames) {
  // The encoding after the dot and the modifier after the at sign are cut off. C, POSIX and an
  // empty name give an empty tag, since they name no language.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zh_CN.UTF-8", "zh-CN"},
      {"en_US", "en-US"},
      {"sr_RS@latin", "sr-RS"},
      {"de", "de"},
      {"es_419.utf8", "es-419"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
  };
  for (const auto& [name, tag] : cases) {
    EXPECT_EQ(language_tag_of_locale(name), tag) << name;
  }
}

TEST(PreferredLanguages, FollowLanguageThenTheMessagesLocale) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  // Repeats are found after normalising: en_US and en_US.UTF-8 both become en-US and are listed
  // once. LANGUAGE adds to the messages locale, whereas LC_ALL replaces LC_MESSAGES and LANG, so
  // they contribute nothing.
  const std::vector<Case> cases = {
      {"LANGUAGE list first, then LANG",
       {{"LANGUAGE", "zh_TW:en_US"}, {"LANG", "de_DE.UTF-8"}},
       {"zh-TW", "en-US", "de-DE"}},
      {"LC_ALL overrides LC_MESSAGES and LANG",
       {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}},
       {"fr-FR"}},
      {"LC_MESSAGES overrides LANG", {{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"de-DE"}},
      {"C locale names no language", {{"LANG", "C.UTF-8"}}, {}},
      {"empty entries and repeats dropped",
       {{"LANGUAGE", ":en_US::en_US.UTF-8:C"}, {"LANG", "en_US.UTF-8"}},
       {"en-US"}},
      {"empty values count as unset", {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
      {"nothing set", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferred_languages(table_env(c.env)), c.expected) << c.name;
  }
}

TEST(TimeLocale, FollowsLcAllThenLcTimeThenLangAndRegionIsTwoAsciiLetters) {
  // Single letters are enough as values, because the chosen name is handed back unchecked; with
  // nothing set the answer is "C".
  EXPECT_EQ(time_locale_name(table_env({{"LC_ALL", "a"}, {"LC_TIME", "b"}, {"LANG", "c"}})), "a");
  EXPECT_EQ(time_locale_name(table_env({{"LC_TIME", "b"}, {"LANG", "c"}})), "b");
  EXPECT_EQ(time_locale_name(table_env({{"LANG", "c"}})), "c");
  EXPECT_EQ(time_locale_name(table_env({})), "C");

  // The region keeps the case it was written in, so en_gb gives "gb". Digits, three letters or a
  // mix such as 1A give none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> regions = {
      {"en_US.UTF-8", "US"},          {"de_DE@euro", "DE"},      {"en_gb", "gb"},
      {"es_419.UTF-8", std::nullopt}, {"C.UTF-8", std::nullopt}, {"en", std::nullopt},
      {"en_USA", std::nullopt},       {"x_1A", std::nullopt},
  };
  for (const auto& [name, region] : regions) {
    EXPECT_EQ(region_of_locale(name), region) << name;
  }
}

TEST(TimeFormatIs24Hour, IsFalseOnlyWhenTheFormatShowsAnAmPmHour) {
  // "%%p" is a literal percent sign followed by a p, so it does not count as an AM/PM mark. "%OI"
  // and "%-I" must be recognised although a modifier stands between the percent sign and the
  // letter.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"%H:%M:%S", true},
      {"%T", true},
      {"%H时%M分%S秒", true},
      {"%%p %H:%M", true},
      {"%r", false},
      {"%I:%M:%S %p", false},
      {"%l:%M %P", false},
      {"%Z %I:%M:%S %p", false},
      {"%OI:%M", false},
      {"%-I:%M", false},
      {"", true},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(time_format_is_24_hour(format), expected) << format;
  }
}

TEST(FirstWeekdayFrom, CountsFromTheWeeksReferenceDay) {
  struct Case {
    // The origin is a date written as year, month and day digits, and first counts days from it,
    // starting at 1. Results run from 1 for Sunday to 7 for Saturday: from a Monday origin, first
    // 7 is six days later, a Sunday, so 1.
    unsigned origin;
    int first;
    std::optional<std::uint8_t> expected;
  };
  // 1997-11-30 was a Sunday, 1997-12-01 a Monday.
  const std::vector<Case> cases = {
      {19971130, 1, 1},
      {19971130, 2, 2},
      {19971130, 7, 7},
      {19971201, 1, 2},
      {19971201, 7, 1},
      {0, 1, std::nullopt},
      {19971130, 0, std::nullopt},
      {19971130, 8, std::nullopt},
      {19971340, 1, std::nullopt},
  };
  // A zero origin, a first outside 1 to 7 and the impossible date 19971340 must all give no value,
  // not a wrapped one.
  for (const auto& c : cases) {
    EXPECT_EQ(first_weekday_from(c.origin, c.first), c.expected) << c.origin << " + " << c.first;
  }
}

TEST(TimeConventions, ComeFromGlibcLocaleData) {
  [[maybe_unused]] const testing_support::AllowGlibcLocpathLeak allow;
  const auto c = time_conventions("C");
  EXPECT_EQ(c.uses_24_hour_clock, true);
  EXPECT_EQ(c.first_weekday, 1);

  // An unknown locale must leave both values empty; falling back to the C locale's answers would
  // pass a guess off as the user's convention.
  const auto missing = time_conventions("xx_YY.UTF-8");
  EXPECT_EQ(missing.uses_24_hour_clock, std::nullopt);
  EXPECT_EQ(missing.first_weekday, std::nullopt);

  const auto locales = testing_support::generated_locales();
  if (!locales) {
    GTEST_SKIP() << "localedef or the glibc locale sources are not installed";
  }
  // Set only after the C and missing-locale checks; from here to the end of the test glibc looks
  // for its data in the generated folder.
  testing_support::ScopedEnv env({{"LOCPATH", locales->string()}});
  const auto us = time_conventions("en_US.UTF-8");
  EXPECT_EQ(us.uses_24_hour_clock, false);
  EXPECT_EQ(us.first_weekday, 1);
  const auto de = time_conventions("de_DE.UTF-8");
  EXPECT_EQ(de.uses_24_hour_clock, true);
  EXPECT_EQ(de.first_weekday, 2);
}

}  // namespace
}  // namespace mirelo::platform
