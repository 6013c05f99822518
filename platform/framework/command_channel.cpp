#include "platform/framework/command_channel.h"

#include <jsc/jsc.h>

#include <string>
#include <utility>

#include "platform/framework/bridge_script.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/origin.h"
#include "platform/framework/webkit_ptr.h"

namespace mirelo::framework {

namespace {

constexpr const char* kHandlerName = "mirelo";

}  // namespace

CommandChannel::CommandChannel(std::unique_ptr<Invoker> invoker, std::function<const char*()> page_uri,
                               std::string dev_origin)
    : invoker_(std::move(invoker)),
      page_uri_(std::move(page_uri)),
      dev_origin_(std::move(dev_origin)),
      replies_(MainThreadReplies::create(&invoke_on_main)),
      content_(webkit_user_content_manager_new()) {
  UserScriptPtr script(webkit_user_script_new(std::string(kBridgeScript).c_str(),
                                              WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), script.get());
  g_signal_connect(content_.get(), "script-message-with-reply-received::mirelo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     static_cast<CommandChannel*>(data)->on_message(value, reply);
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kHandlerName,
                                                                         nullptr);
}

CommandChannel::~CommandChannel() {
  // The view may keep the content manager a little longer than this channel lives.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), kHandlerName);
}

void CommandChannel::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The page's script context and WebKit's reply handle stay on this (the main) thread; the
  // reply function handed to the command carries only an id.
  auto held_reply = std::make_shared<ScriptMessageReplyPtr>(webkit_script_message_reply_ref(reply));
  auto held_js = std::make_shared<platform::GObjectPtr<JSCContext>>(
      JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  ReplyFn answer = replies_->hold([held_reply, held_js](const std::string& text) {
    platform::GObjectPtr<JSCValue> result(jsc_value_new_string(held_js->get(), text.c_str()));
    webkit_script_message_reply_return_value(held_reply->get(), result.get());
  });
  // Only the main frame of the app's own origin (or a development build's server) may command
  // the host: the bridge script is injected there alone and every other origin is refused
  // navigation.
  const char* uri = page_uri_();
  if (uri == nullptr || !is_own_page(uri, dev_origin_)) {
    answer(Response::failure("commands are accepted only from the application's own page"));
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer(Response::failure("invalid command message"));
    return;
  }
  // Read through the engine's JSON form: its plain UTF-8 conversion would cut the message short
  // at a lone surrogate.
  platform::GCharPtr literal(jsc_value_to_json(value, 0));
  std::optional<std::string> text = literal ? message_text_from_json(literal.get()) : std::nullopt;
  if (!text) {
    answer(Response::failure("invalid command message"));
    return;
  }
  invoker_->handle_message(*text, answer);
}

}  // namespace mirelo::framework
