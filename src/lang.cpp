/*
 * Decides between Chinese and English for the program's texts and reads the system's locale
 * preferences, both from bridge calls. Each result is detected on first use and then kept for the
 * life of the process, so a later change in the system goes unnoticed. A pinned language takes
 * precedence over the detected one without replacing it. Bridge answers that cannot be used fall
 * back to Chinese or to unset preferences.
 */
#include "src/lang.h"

#include <atomic>

#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "src/ffi.h"

namespace mirelo::lang {
namespace {

// Function-local, so a failed allocation surfaces at the first call instead of before main.
const std::string& zh_code() {
  static const std::string kZh = "zh";
  return kZh;
}
const std::string& en_code() {
  static const std::string kEn = "en";
  return kEn;
}

// nullptr: follow the detected language.
std::atomic<const std::string*> pinned{nullptr};

// Returns true and leaves out untouched when the key is absent or null; a value of the wrong kind
// returns false with the reason in error. The last branch serves the small integer field, and if
// constexpr keeps each instantiation to the assignment that fits its type.
template <class T>
bool read_field(const Json& object, const char* key, std::optional<T>& out, std::string& error) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return true;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) {
      error = std::string("\"") + key + "\" must be a text or null, got " + found->type_name();
      return false;
    }
    out = found->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) {
      error = std::string("\"") + key + "\" must be a boolean or null, got " + found->type_name();
      return false;
    }
    out = found->template get<bool>();
  } else {
    // 0 and 255 pass; 256, -1 and the float 7.0 do not. An unsigned value too large for int64_t
    // fails the first test and turns negative in the second, so it is refused as well.
    const bool in_range = (found->is_number_unsigned() && found->template get<std::uint64_t>() <= 255) ||
                          (found->is_number_integer() && found->template get<std::int64_t>() >= 0 &&
                           found->template get<std::int64_t>() <= 255);
    if (!in_range) {
      error = std::string("\"") + key + "\" must be an integer from 0 to 255 or null, got " + found->dump();
      return false;
    }
    out = static_cast<std::uint8_t>(found->template get<std::int64_t>());
  }
  return true;
}

}  // namespace

std::string detect(BridgeText ui_lang) {
  char* answer = ui_lang();
  if (answer == nullptr) {
    return zh_code();
  }
  // Only an exact "en" selects English; "en-US" or an empty text gives "zh".
  return notif::ffi::take(answer) == en_code() ? en_code() : zh_code();
}

const std::string& lang() {
  // Checked first, so a pin set before the first call also avoids the detection. Both returns
  // refer to static strings, which is why handing out a reference works.
  if (const std::string* forced = pinned.load(std::memory_order_acquire)) {
    return *forced;
  }
  static const std::string kDetected = detect();
  return kDetected;
}

std::string tr(std::string_view zh, std::string_view en) {
  return std::string(lang() == en_code() ? en : zh);
}

std::optional<LocalePrefs> read_locale_prefs(const std::string& text, std::string& error) {
  // Outside JSON: bounded before the recursive parse, lone surrogates repaired first.
  if (!platform::json_depth_within(text)) {
    error = "nested deeper than " + std::to_string(platform::kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  Json parsed;
  try {
    parsed = Json::parse(platform::repair_lone_surrogate_escapes(text));
  } catch (const Json::parse_error& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    error = std::string("expected an object, got ") + parsed.type_name();
    return std::nullopt;
  }
  LocalePrefs prefs;
  // Stops at the first bad field, whose message stays in error. One bad field discards the whole
  // set, including fields already read.
  if (!read_field(parsed, "region", prefs.region, error) ||
      !read_field(parsed, "uses24HourClock", prefs.uses24HourClock, error) ||
      !read_field(parsed, "firstWeekday", prefs.firstWeekday, error) ||
      !read_field(parsed, "languageTag", prefs.languageTag, error)) {
    return std::nullopt;
  }
  return prefs;
}

// Writes all four keys, with null for an unset one, which read_field in turn reads as unset.
Json to_json(const LocalePrefs& prefs) {
  Json out = Json::object();
  out["region"] = prefs.region ? Json(*prefs.region) : Json(nullptr);
  out["uses24HourClock"] = prefs.uses24HourClock ? Json(*prefs.uses24HourClock) : Json(nullptr);
  out["firstWeekday"] = prefs.firstWeekday ? Json(*prefs.firstWeekday) : Json(nullptr);
  out["languageTag"] = prefs.languageTag ? Json(*prefs.languageTag) : Json(nullptr);
  return out;
}

// Never fails: a null or unusable answer is logged and leaves the preferences at their defaults.
LocalePrefs detect_locale_prefs(BridgeText locale_prefs) {
  char* answer = locale_prefs();
  if (answer == nullptr) {
    platform::log_line("lang", "mrl_locale_prefs 返回空指针，地区偏好按默认");
    return {};
  }
  const std::string text = notif::ffi::take(answer);
  std::string error;
  if (auto prefs = read_locale_prefs(text, error)) {
    return *prefs;
  }
  platform::log_line("lang", "mrl_locale_prefs 解析失败（" + error + "），地区偏好按默认：" + text);
  return {};
}

const LocalePrefs& ui_locale_prefs() {
  static const LocalePrefs kPrefs = detect_locale_prefs();
  return kPrefs;
}

void pin_language_for_tests(std::optional<std::string_view> language) {
  // Stores the address of a static string, so nothing needs freeing. "en" pins English, any other
  // text pins Chinese, and nullopt returns to the detected language.
  pinned.store(!language ? nullptr : (*language == en_code() ? &en_code() : &zh_code()),
               std::memory_order_release);
}

}  // namespace mirelo::lang

namespace mirelo {

Answer cmd_ui_lang() { return Answer::value(lang::lang()); }

Answer cmd_ui_locale_prefs() { return Answer::value(lang::to_json(lang::ui_locale_prefs())); }

}  // namespace mirelo
