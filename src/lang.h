#pragma once
// The UI language and the system's regional preferences on the host side. Both come from the
// platform bridge once per process and never change while it runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/mrl_lang.h"
#include "src/answer.h"

namespace mirelo::lang {

// The bridge calls, as seams: tests hand in fakes to see how each answer is read.
using BridgeText = char* (*)();

// "en" only when the bridge answers exactly "en"; "zh" otherwise, a null answer included.
std::string detect(BridgeText ui_lang = &mrl_ui_lang);

// The process's UI language ("zh" or "en"), from `detect` on the first call.
const std::string& lang();

// en when the UI language is English, else zh.
std::string tr(std::string_view zh, std::string_view en);

struct LocalePrefs {
  std::optional<std::string> region;
  std::optional<bool> uses24HourClock;
  std::optional<std::uint8_t> firstWeekday;
  std::optional<std::string> languageTag;

  bool operator==(const LocalePrefs&) const = default;
};

// Reads a LocalePrefs object: unknown keys ignored, missing keys null, a key of the wrong type
// (or a firstWeekday outside 0...255) fails the whole read with `error` set.
std::optional<LocalePrefs> read_locale_prefs(const std::string& text, std::string& error);

Json to_json(const LocalePrefs& prefs);

// From the bridge; a null or unreadable answer gives all-null preferences and a "[lang]" line.
LocalePrefs detect_locale_prefs(BridgeText locale_prefs = &mrl_locale_prefs);

// The process's preferences, from `detect_locale_prefs` on the first call.
const LocalePrefs& ui_locale_prefs();

// Tests pin the UI language ("zh" or "en"; nullopt returns to the detected one) to check both
// columns of a text table in one process. Nothing in the application calls it.
void pin_language_for_tests(std::optional<std::string_view> language);

}  // namespace mirelo::lang

namespace mirelo {

Answer cmd_ui_lang();
Answer cmd_ui_locale_prefs();

}  // namespace mirelo
