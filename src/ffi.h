#pragma once
// Moving texts across the platform bridge: host texts become NUL-terminated arguments, bridge
// answers become host texts (and the bridge's allocation is released), JSON answers are parsed
// with a readable fallback.

#include <string>

#include "src/answer.h"

namespace mirelo::notif::ffi {

// A NUL-terminated copy of a host text that lives as long as this object, i.e. across the
// bridge call. A text holding a NUL would be cut short silently, so it becomes "[]" instead.
class CString {
 public:
  explicit CString(std::string text);
  [[nodiscard]] const char* get() const { return text_.c_str(); }

 private:
  std::string text_;
};

CString cstring(const std::string& text);

// Takes ownership of a bridge text: nullptr -> "" (nothing freed); otherwise decoded as UTF-8
// with U+FFFD for invalid sequences, then released with free().
std::string take(char* pointer);

}  // namespace mirelo::notif::ffi

namespace mirelo::sync {

// `take`, then parse as JSON. Whatever parses is the answer (null included); anything else
// becomes {"ok": false, "error": "<Unreadable native response: ><the whole text>"}.
Json json_of(char* pointer);

}  // namespace mirelo::sync
