/*
 * Carries texts over a C boundary and picks the user-visible language. Both JSON overloads share
 * one template whose text is a std::string, which cString can then turn into a buffer the C side
 * owns. A text pair is resolved through a language flag computed on first use and kept from then
 * on.
 */
#include "util.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/common/locale_source.h"
#include "platform/common/utf8.h"

namespace mirelo::bridge {
namespace {

template <class Json>
std::string serialise(const Json& value) noexcept {
  try {
    std::string text = value.dump();
    return platform::is_valid_utf8(text) ? text : std::string("null");
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base class; in the other order, running out of memory
    // would answer "null".
    std::abort();
  } catch (const std::exception&) {
    return "null";
  }
}

}  // namespace

char* cString(std::string_view text) noexcept {
  // The copy belongs to the C caller, who releases it with free().
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));  // NOLINT(cppcoreguidelines-owning-memory)
  if (copy == nullptr) {
    std::abort();
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) {
    std::memcpy(copy, text.data(), text.size());
  }
  copy[text.size()] = '\0';
  return copy;
}

std::string jsonString(const nlohmann::json& value) noexcept { return serialise(value); }
std::string jsonString(const nlohmann::ordered_json& value) noexcept { return serialise(value); }

std::string read_text(const char* text) {
  if (text == nullptr) {
    return {};
  }
  return platform::repair_utf8(text);
}

bool ui_is_en_for(const std::vector<std::string>& preferred) { return platform::prefers_english(preferred); }

bool mrlUiIsEn() {
  // Fixed once per process: the language does not change while it runs.
  static const bool kEn = ui_is_en_for(platform::preferred_languages());
  return kEn;
}

std::string loc(std::string_view zh, std::string_view en) { return std::string(mrlUiIsEn() ? en : zh); }

}  // namespace mirelo::bridge
