/*
 * Tests the exported function that returns the locale preferences as JSON text. One test changes
 * the environment between calls and compares the whole text each time, so a value cached from an
 * earlier call would show. Nested scopes lay their variables over a neutral base and put it back
 * when they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bridge/mrl_lang.h"
#include "tests/bridge/test_env.h"

namespace mirelo::bridge {
namespace {

using testing_support::ScopedEnv;

// The caller owns the returned text and releases it with free. A null pointer becomes a visible
// text, so the comparison fails readably.
std::string prefs_text() {
  std::unique_ptr<char, decltype(&std::free)> text(mrl_locale_prefs(), &std::free);
  return text ? std::string(text.get()) : std::string("<null pointer>");
}

TEST(MrlLocalePrefs, ReadsTheCurrentLocaleAtEveryCall) {
  [[maybe_unused]] const testing_support::AllowGlibcLocpathLeak allow;
  ScopedEnv base({{"LANGUAGE", std::nullopt},
                  {"LC_ALL", std::nullopt},
                  {"LC_TIME", std::nullopt},
                  {"LC_MESSAGES", std::nullopt},
                  {"LANG", "C.UTF-8"}});
  EXPECT_EQ(prefs_text(), R"({"region":null,"uses24HourClock":true,"firstWeekday":1,"languageTag":null})");

  {
    // A locale this machine lacks: its name still gives the language and region, but there is
    // no data to say how it writes the time.
    ScopedEnv env({{"LANG", "fr_CA.UTF-8"}, {"LOCPATH", "/nonexistent"}});
    EXPECT_EQ(prefs_text(),
              R"({"region":"CA","uses24HourClock":null,"firstWeekday":null,"languageTag":"fr-CA"})");
  }
  {
    // 419 is not a two-letter region, so the region is null while the language tag keeps it.
    ScopedEnv env({{"LANGUAGE", "es_419"}, {"LC_TIME", "es_419.UTF-8"}, {"LOCPATH", "/nonexistent"}});
    EXPECT_EQ(prefs_text(),
              R"({"region":null,"uses24HourClock":null,"firstWeekday":null,"languageTag":"es-419"})");
  }

  const auto locales = testing_support::generated_locales();
  // The skip comes this late so that the checks above run on every machine.
  if (!locales) {
    GTEST_SKIP() << "localedef or the glibc locale sources are not installed";
  }
  ScopedEnv data({{"LOCPATH", locales->string()}});
  {
    ScopedEnv env({{"LANG", "en_US.UTF-8"}});
    EXPECT_EQ(prefs_text(),
              R"({"region":"US","uses24HourClock":false,"firstWeekday":1,"languageTag":"en-US"})");
  }
  {
    // The language comes from the first LANGUAGE entry, while region, clock and first weekday
    // follow LC_TIME; 2 stands for Monday.
    ScopedEnv env({{"LANGUAGE", "zh_CN:en_US"}, {"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}});
    EXPECT_EQ(prefs_text(),
              R"({"region":"DE","uses24HourClock":true,"firstWeekday":2,"languageTag":"zh-CN"})");
  }
}

}  // namespace
}  // namespace mirelo::bridge
