#include "platform/framework/events.h"

namespace mirelo::framework {

namespace {

// ASCII-only JSON string literal: safe inside any script text, whatever the input bytes.
std::string js_string_literal(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

std::string event_script(std::string_view event, const Json& payload) {
  std::string payload_text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  return "window.__MIRELO__&&window.__MIRELO__.__emit(" + js_string_literal(event) + "," +
         js_string_literal(payload_text) + ");";
}

}  // namespace mirelo::framework
