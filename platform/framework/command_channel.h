#pragma once
// The command channel of the main view: the bridge script injected at document start and the
// script-message handler that hands each message to the invoker and returns its answer.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/common/glib_ptr.h"
#include "platform/framework/commands.h"
#include "platform/framework/main_thread_replies.h"

namespace mirelo::framework {

class CommandChannel {
 public:
  // `page_uri` answers the URI the view shows now (nullptr when there is none); commands are
  // accepted only while it is the app's own origin, or `dev_origin` when that is not empty.
  CommandChannel(std::unique_ptr<Invoker> invoker, std::function<const char*()> page_uri,
                 std::string dev_origin = {});
  ~CommandChannel();
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  // The content manager to build the main view with.
  WebKitUserContentManager* content() const { return content_.get(); }

 private:
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);

  std::unique_ptr<Invoker> invoker_;
  std::function<const char*()> page_uri_;
  std::string dev_origin_;
  std::shared_ptr<MainThreadReplies> replies_;
  platform::GObjectPtr<WebKitUserContentManager> content_;
};

}  // namespace mirelo::framework
