/*
 * Passes cloud-drive requests to the bridge functions and wraps their JSON replies. A reply whose
 * "ok" is false still travels as a successful Answer, so callers have to look for the failure
 * inside the JSON.
 */
#include "src/icloud.h"

#include "src/ffi.h"
#include "src/lang.h"

namespace mirelo::notif {

Json icloud_write(const std::string& name, const std::string& text, icloud::BridgeWrite bridge) {
  const ffi::CString name_arg = ffi::cstring(name);
  // Must come before cstring, which would turn such a text into "[]" and have that written in
  // place of the backup.
  if (text.find('\0') != std::string::npos) {
    Json refused = Json::object();
    refused["ok"] = false;
    refused["error"] = lang::tr("备份内容含非法字符", "The backup contains invalid characters");
    return refused;
  }
  const ffi::CString text_arg = ffi::cstring(text);
  return sync::json_of(bridge(name_arg.get(), text_arg.get()));
}

}  // namespace mirelo::notif

namespace mirelo::icloud {

Answer cmd_icloud_status(BridgeNoArg bridge) { return Answer::value(sync::json_of(bridge())); }

Answer cmd_icloud_list(BridgeNoArg bridge) { return Answer::value(sync::json_of(bridge())); }

// The bridge gets a pointer into arg's buffer, so arg has to live until the call returns.
Answer cmd_icloud_read(const std::string& name, BridgeRead bridge) {
  const notif::ffi::CString arg = notif::ffi::cstring(name);
  return Answer::value(sync::json_of(bridge(arg.get())));
}

Answer cmd_icloud_write(const std::string& name, const std::string& text, BridgeWrite bridge) {
  return Answer::value(notif::icloud_write(name, text, bridge));
}

}  // namespace mirelo::icloud
