// The language and regional-preference exports.

#include "mrl_lang.h"
#include "platform/common/locale_source.h"
#include "platform/common/utf8.h"
#include "util.h"

namespace mirelo::bridge {
namespace {

// Region, clock and first weekday all come from the one time locale, while the language tag comes
// from the list of preferred languages, so the two can point to different countries.
nlohmann::ordered_json locale_prefs() {
  const auto env = platform::process_env();
  const std::string time_locale = platform::time_locale_name(env);
  const auto conventions = platform::time_conventions(time_locale);
  const auto languages = platform::preferred_languages(env);

  nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
  const auto region = platform::region_of_locale(time_locale);
  prefs["region"] = region ? nlohmann::ordered_json(*region) : nullptr;
  // The test is for presence, not for the value: a known false is written as false, and only an
  // unknown convention becomes null.
  prefs["uses24HourClock"] =
      conventions.uses_24_hour_clock ? nlohmann::ordered_json(*conventions.uses_24_hour_clock) : nullptr;
  prefs["firstWeekday"] =
      conventions.first_weekday ? nlohmann::ordered_json(*conventions.first_weekday) : nullptr;
  // The environment may hold any bytes; the tag must stay writable as JSON.
  prefs["languageTag"] =
      languages.empty() ? nullptr : nlohmann::ordered_json(platform::repair_utf8(languages.front()));
  return prefs;
}

}  // namespace
}  // namespace mirelo::bridge

extern "C" char* mrl_ui_lang(void) noexcept {
  return mirelo::bridge::cString(mirelo::bridge::guarded(
      std::string("zh"), [] { return std::string(mirelo::bridge::mrlUiIsEn() ? "en" : "zh"); }));
}

// The fallback is the JSON text null, so a caller can parse the answer in either case.
extern "C" char* mrl_locale_prefs(void) noexcept {
  return mirelo::bridge::cString(mirelo::bridge::guarded(
      std::string("null"), [] { return mirelo::bridge::jsonString(mirelo::bridge::locale_prefs()); }));
}
