/*
 * Derives language, region and clock conventions from POSIX locale names and the C library's
 * locale data. The language and locale name lookups read variables through the given EnvLookup;
 * the parsing helpers work on text or numbers alone. time_conventions loads a named locale, such
 * as the one time_locale_name picks, and passes its raw items to the format and weekday helpers.
 * The process's global locale is never changed.
 */
#include "platform/common/locale_source.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstring>
#include <memory>

namespace mirelo::platform {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The order of `names` is the precedence: LC_ALL comes first in the callers' lists, so it
// overrides the specific category and LANG.
std::optional<std::string> first_set(const EnvLookup& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = env(name)) {
      return value;
    }
  }
  return std::nullopt;
}

// 0 = Sunday; Sakamoto's method on the proleptic Gregorian calendar.
int day_of_week(int y, int m, int d) {
  static constexpr std::array<int, 12> kOffsets = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 1997-11-30 the sum is 1997 + 499 - 19 + 4 + 2 + 30 = 2513, a multiple of 7:
  // Sunday.
  if (m < 3) {
    y -= 1;
  }
  return (y + y / 4 - y / 100 + y / 400 + kOffsets.at(static_cast<std::size_t>(m - 1)) + d) % 7;
}

struct LocaleFree {
  void operator()(locale_t l) const { ::freelocale(l); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

}  // namespace

std::string language_tag_of_locale(std::string_view locale_name) {
  // Codeset and modifier are dropped, so "zh_CN.UTF-8" becomes "zh-CN" and "C.UTF-8" counts as
  // "C", which names no language.
  const std::size_t end = locale_name.find_first_of(".@");
  std::string tag(locale_name.substr(0, end));
  if (tag == "C" || tag == "POSIX") {
    return {};
  }
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> preferred_languages(const EnvLookup& env) {
  std::vector<std::string> out;
  // Keeps the first place of a repeated tag and skips empty ones, such as those between two
  // colons.
  const auto add = [&out](std::string_view locale_name) {
    std::string tag = language_tag_of_locale(locale_name);
    if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) {
      out.push_back(std::move(tag));
    }
  };
  // LANGUAGE is a list and ranks before the single locale below. "de:en_US" with LANG
  // "de_DE.UTF-8" gives de, en-US, de-DE.
  if (auto list = env("LANGUAGE")) {
    std::string_view rest = *list;
    for (;;) {
      const std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(colon + 1);
    }
  }
  if (auto messages = first_set(env, {"LC_ALL", "LC_MESSAGES", "LANG"})) {
    add(*messages);
  }
  return out;
}

std::string time_locale_name(const EnvLookup& env) {
  return first_set(env, {"LC_ALL", "LC_TIME", "LANG"}).value_or("C");
}

std::optional<std::string> region_of_locale(std::string_view locale_name) {
  const std::size_t underscore = locale_name.find('_');
  if (underscore == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view territory = locale_name.substr(underscore + 1);
  territory = territory.substr(0, territory.find_first_of(".@"));
  // Only two-letter territories pass: "en_US.UTF-8" gives "US", while "es_419" gives nothing.
  if (territory.size() != 2 || !is_ascii_letter(territory[0]) || !is_ascii_letter(territory[1])) {
    return std::nullopt;
  }
  return std::string(territory);
}

bool time_format_is_24_hour(std::string_view t_fmt) {
  for (std::size_t i = 0; i + 1 < t_fmt.size(); ++i) {
    if (t_fmt[i] != '%') {
      continue;
    }
    // `at` moves past the modifiers to the conversion letter, so "%-I" is recognized as I.
    std::size_t at = i + 1;
    // Flags, width and the E/O modifiers may sit between '%' and the conversion.
    while (at < t_fmt.size() && std::strchr("_-0^#EO123456789", t_fmt[at]) != nullptr) {
      ++at;
    }
    if (at >= t_fmt.size()) {
      break;
    }
    const char conversion = t_fmt[at];
    // "%%" is a literal percent sign; jumping past it keeps the second one from starting a
    // conversion.
    if (conversion == '%') {
      i = at;
      continue;
    }
    // Each of these writes a 12-hour time, its hour or an AM/PM mark. "%I:%M %p" ends here, while
    // "%H:%M:%S" and an empty format reach the true below.
    if (std::strchr("pPrIl", conversion) != nullptr) {
      return false;
    }
    i = at;
  }
  return true;
}

std::optional<std::uint8_t> first_weekday_from(unsigned week_1stday, int first_weekday) {
  const int y = static_cast<int>(week_1stday / 10000);
  const int m = static_cast<int>(week_1stday / 100 % 100);
  const int d = static_cast<int>(week_1stday % 100);
  // A zero date, or a weekday outside 1 to 7, gives no answer rather than a wrong day.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31 || first_weekday < 1 || first_weekday > 7) {
    return std::nullopt;
  }
  // first_weekday counts from the weekday of the reference date, with 1 meaning that day itself.
  // 19971130 is a Sunday (0), so 2 gives (0 + 2 - 1) % 7 = 1; the result is 2, Monday, on a scale
  // where 1 is Sunday.
  const int sunday_based = (day_of_week(y, m, d) + first_weekday - 1) % 7;
  return static_cast<std::uint8_t>(sunday_based + 1);
}

TimeConventions time_conventions(const std::string& locale_name) {
  LocalePtr locale(::newlocale(LC_TIME_MASK, locale_name.c_str(), static_cast<locale_t>(nullptr)));
  // A locale that is not installed makes newlocale return null, and the default conventions are
  // returned.
  if (!locale) {
    return {};
  }
  TimeConventions out;
  out.uses_24_hour_clock = time_format_is_24_hour(::nl_langinfo_l(T_FMT, locale.get()));
  // glibc hands these two numeric items back through the text pointer: the first weekday as
  // the first byte of a text, the week's reference date as a word stored in the pointer itself.
  const char* first = ::nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale.get());
  char* origin_bits = ::nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale.get());
  unsigned origin = 0;
  // Copies bytes of the pointer variable itself. Following origin_bits would treat a date such as
  // 19971130 as an address.
  std::memcpy(&origin, static_cast<const void*>(&origin_bits), sizeof origin);
  if (first != nullptr) {
    // The first byte is the number itself, not a digit character.
    out.first_weekday = first_weekday_from(origin, static_cast<unsigned char>(first[0]));
  }
  return out;
}

// Only the first preference counts: any language but one starting with "zh", in either case,
// answers true, so "de" does too. An empty list answers false.
bool prefers_english(const std::vector<std::string>& preferred) {
  if (preferred.empty() || preferred.front().empty()) return false;
  const std::string& first = preferred.front();
  const bool zh = first.size() >= 2 && std::tolower(static_cast<unsigned char>(first[0])) == 'z' &&
                  std::tolower(static_cast<unsigned char>(first[1])) == 'h';
  return !zh;
}

}  // namespace mirelo::platform
