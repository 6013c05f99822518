#pragma once
// The system's language and regional preferences as Linux keeps them: the gettext and POSIX
// locale variables, and glibc's locale data for the time conventions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/env.h"

namespace mirelo::platform {

// "zh_CN.UTF-8" -> "zh-CN", "sr_RS@latin" -> "sr-RS"; "C", "POSIX" and "" (which name no
// language) -> "".
std::string language_tag_of_locale(std::string_view locale_name);

// The preferred languages, most wanted first: the entries of LANGUAGE, then the locale that
// decides messages (LC_ALL, else LC_MESSAGES, else LANG), as language tags without repeats.
std::vector<std::string> preferred_languages(const EnvLookup& env = process_env());

// The UI language rule: Chinese when the most wanted language is Chinese ("zh" with any region
// or script) or when no language is wanted at all; English otherwise.
bool prefers_english(const std::vector<std::string>& preferred);

// The locale that decides time formats (LC_ALL, else LC_TIME, else LANG); "C" when none is set.
std::string time_locale_name(const EnvLookup& env = process_env());

// The territory of a locale name when it is exactly two ASCII letters, as written ("en_US" -> "US",
// "es_419" -> nullopt).
std::optional<std::string> region_of_locale(std::string_view locale_name);

// Whether a glibc time format (T_FMT) shows the hour without an AM/PM marker: no %p, %P, %r, %I
// or %l. The AM string alone does not decide it, since en_GB names "am" yet writes %T.
bool time_format_is_24_hour(std::string_view t_fmt);

// glibc's week description to 1 = Sunday ... 7 = Saturday: `week_1stday` is the date (YYYYMMDD)
// of a day that starts a week, `first_weekday` counts from that day (1 = that day itself).
std::optional<std::uint8_t> first_weekday_from(unsigned week_1stday, int first_weekday);

struct TimeConventions {
  std::optional<bool> uses_24_hour_clock;
  std::optional<std::uint8_t> first_weekday;
};

// Both from the glibc data of `locale_name`; both nullopt when that locale cannot be loaded.
TimeConventions time_conventions(const std::string& locale_name);

}  // namespace mirelo::platform
