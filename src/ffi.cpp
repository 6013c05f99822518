/*
 * Copies texts into and out of the bridge's C strings and parses its JSON replies, so that callers
 * of json_of get a Json value even for a malformed reply.
 */
#include "src/ffi.h"

#include <cstdlib>
#include <utility>

#include "platform/common/json_text.h"
#include "platform/common/utf8.h"
#include "src/lang.h"

namespace mirelo::notif::ffi {

CString::CString(std::string text) : text_(std::move(text)) {
  if (text_.find('\0') != std::string::npos) {
    text_ = "[]";
  }
}

CString cstring(const std::string& text) { return CString(text); }

std::string take(char* pointer) {
  if (pointer == nullptr) {
    return {};
  }
  // Frees the pointer on leaving the scope: after the repaired copy is built, or if building it
  // throws.
  struct Release {
    char* p;
    ~Release() { std::free(p); }  // NOLINT(cppcoreguidelines-owning-memory): the bridge malloc-ed it
  } release{pointer};
  return platform::repair_utf8(pointer);
}

}  // namespace mirelo::notif::ffi

namespace mirelo::sync {

Json json_of(char* pointer) {
  std::string text = notif::ffi::take(pointer);
  Json parsed = platform::parse_outside_json<Json>(text);
  if (!parsed.is_discarded()) {
    return parsed;
  }
  // A null pointer ends here too, since take makes it an empty text, which is not JSON.
  Json failure = Json::object();
  failure["ok"] = false;
  failure["error"] = lang::tr("原生返回无法解析：", "Unreadable native response: ") + text;
  return failure;
}

}  // namespace mirelo::sync
