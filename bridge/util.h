#pragma once
// How the bridge hands texts across its C boundary and picks its user-visible language.

#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::bridge {

// A malloc'd NUL-terminated copy for the caller to free(); bytes after an embedded NUL are not
// visible to a C reader. Running out of memory here stops the process: a bridge function has
// no way to report it.
char* cString(std::string_view text) noexcept;

// Compact JSON; "null" when the value cannot be serialised (a text that is not UTF-8).
std::string jsonString(const nlohmann::json& value) noexcept;
std::string jsonString(const nlohmann::ordered_json& value) noexcept;

// A text argument from the host, read-only: copied with every invalid UTF-8 sequence replaced
// by U+FFFD; a null pointer reads as the empty text.
std::string readText(const char* text);

// The bridge's language rule on a list of preferred languages: English unless the list is
// empty, its first entry is empty, or that entry begins with "zh" in any letter case.
bool uiIsEnFor(const std::vector<std::string>& preferred);

// The rule on the system's preferred languages, decided once per process (thread-safe).
bool mrlUiIsEn();

// en when the bridge speaks English, else zh.
std::string loc(std::string_view zh, std::string_view en);

// Runs the body of an mrl_* export so that nothing is thrown across the C boundary: a failure
// answers `fallback`; running out of memory stops the process, as the export could not even
// allocate its answer.
template <typename T, typename F>
T guarded(T fallback, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::abort();
  } catch (...) {
    return fallback;
  }
}

// The same for an export that answers nothing.
template <typename F>
void guarded(F&& body) noexcept {
  guarded(0, [&] {
    body();
    return 0;
  });
}

}  // namespace mirelo::bridge
