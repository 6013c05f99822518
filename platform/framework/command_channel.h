#pragma once
// The command channel of the main view: the bridge script injected at document start, the
// script-message handler that hands each message to the invoker and returns its answer, and the
// bulk lane that takes calls with large texts as requests to the app's own scheme.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/common/glib_ptr.h"
#include "platform/framework/bulk_lane.h"
#include "platform/framework/commands.h"
#include "platform/framework/main_thread_replies.h"
#include "platform/framework/memory_return.h"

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

  // Takes a request of the app's scheme when it is a bulk call (and answers it, later); false
  // for every other request, which the asset server answers.
  bool serve_bulk(WebKitURISchemeRequest* request);

  // What a bulk call still in flight needs of the channel; cut when the channel goes.
  struct Target {
    const Invoker* invoker;
    std::shared_ptr<MainThreadReplies> replies;
    // Main thread only.
    std::shared_ptr<MemoryReturn> memory;
    std::shared_ptr<BulkTransfers> transfers;
  };

 private:
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);

  std::unique_ptr<Invoker> invoker_;
  std::function<const char*()> page_uri_;
  std::string dev_origin_;
  std::shared_ptr<MainThreadReplies> replies_;
  std::string token_;
  std::shared_ptr<Target> target_;
  platform::GObjectPtr<WebKitUserContentManager> content_;
};

}  // namespace mirelo::framework
