/*
 * Turns WebKit's unref functions into unique_ptr deleters. Destroying a handle drops one
 * reference, so it must be given a reference the caller owns; a borrowed pointer would be released
 * once too often. An empty handle never runs its deleter.
 */
#pragma once
// Owning handles for WebKit's reference-counted boxed types (GObjects use GObjectPtr).

#include <webkit2/webkit2.h>

#include <memory>

namespace mirelo::framework {

struct ScriptMessageReplyUnref {
  void operator()(WebKitScriptMessageReply* p) const { webkit_script_message_reply_unref(p); }
};
struct UserScriptUnref {
  void operator()(WebKitUserScript* p) const { webkit_user_script_unref(p); }
};
struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* p) const { webkit_application_info_unref(p); }
};

using ScriptMessageReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptMessageReplyUnref>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

}  // namespace mirelo::framework
