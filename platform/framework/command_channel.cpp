#include "platform/framework/command_channel.h"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/common/utf8.h"
#include "platform/framework/bridge_script.h"
#include "platform/framework/bulk_lane.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/origin.h"
#include "platform/framework/webkit_ptr.h"

namespace mirelo::framework {

namespace {

constexpr const char* kHandlerName = "mirelo";
// Each read goes into one buffer of this size and only what came is appended. Growing the text
// by a whole slice before each read zero-filled, and on fresh memory faulted in, a megabyte per
// read, 3-6 ms each, the last read (which only finds the end) included: a bulk call with a small
// text took 9-10 ms, 8 of them here.
constexpr std::size_t kReadBuffer = std::size_t{64} << 10;

// One bulk call from the request to its answer. The body is read and checked on a worker of
// GLib's pool; everything else happens on the main thread.
struct BulkCall {
  platform::GObjectPtr<WebKitURISchemeRequest> request;
  platform::GObjectPtr<GInputStream> body_stream;  // none: the call has no text
  std::string envelope;
  std::string command;  // for the error texts of a refused body
  std::size_t length_hint = 0;
  // A piece of a text sent in pieces: the body is read onto the pieces before it.
  std::optional<PieceOf> piece;
  std::uint64_t ticket = 0;
  std::uintmax_t budget = kMaxBulkBodyBytes;  // how many bytes the body may add
  BulkBody body;
  std::weak_ptr<CommandChannel::Target> target;
};

void finish_bulk(WebKitURISchemeRequest* request, BulkReply reply) {
  const char* type =
      std::string_view(reply.kind) == "text" ? "text/plain; charset=utf-8" : "application/json";
  auto owned = std::make_unique<std::string>(std::move(reply.body));
  const gsize size = owned->size();
  // The bytes stay in the string they were answered in; GLib frees it with the stream.
  platform::BytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), size,
      [](gpointer p) { std::unique_ptr<std::string> drop(static_cast<std::string*>(p)); }, owned.get()));
  static_cast<void>(owned.release());
  platform::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  platform::GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, std::string(kBulkReplyHeader).c_str(), reply.kind);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void refuse_bulk(WebKitURISchemeRequest* request, std::string text) {
  finish_bulk(request, encode_bulk_reply(Response::failure(std::move(text))));
}

// On a worker: the whole body, bounded, and checked for UTF-8 once.
void read_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* call = static_cast<BulkCall*>(data);
  if (call->body_stream) {
    std::string& text = call->body.text;
    const std::size_t start = text.size();
    // The text is then never moved while it grows. A text sent in pieces gives its whole size
    // with the first.
    if (call->length_hint > 0) text.reserve(std::max(text.capacity(), call->length_hint));
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
    for (;;) {
      if (text.size() - start > call->budget) {
        call->body.refusal = BulkBody::Refusal::TooLarge;
        break;
      }
      platform::ErrorOut error;
      const gssize got =
          g_input_stream_read(call->body_stream.get(), buffer.get(), kReadBuffer, nullptr, error.out());
      if (got < 0) {
        call->body.refusal = BulkBody::Refusal::Unreadable;
        break;
      }
      if (got == 0) break;
      text.append(buffer.get(), static_cast<std::size_t>(got));
    }
    // A piece may end inside a character: the text is checked once it is whole.
    const bool whole = !call->piece || call->piece->last();
    if (whole && call->body.refusal == BulkBody::Refusal::None && !platform::is_valid_utf8(text)) {
      call->body.refusal = BulkBody::Refusal::NotUtf8;
    }
    if (call->body.refusal != BulkBody::Refusal::None) std::string().swap(text);
  }
  g_task_return_boolean(task, TRUE);
}

// Back on the main thread: the call goes to the invoker like a message, with its text moved in.
void body_read(GObject*, GAsyncResult* result, gpointer) {
  auto* call = static_cast<BulkCall*>(g_task_get_task_data(G_TASK(result)));
  // The view's objects are let go of here, on the main thread, whichever thread frees the rest.
  auto request = std::make_shared<platform::GObjectPtr<WebKitURISchemeRequest>>(std::move(call->request));
  call->body_stream.reset();
  std::shared_ptr<CommandChannel::Target> target = call->target.lock();
  if (!target) {
    refuse_bulk(request->get(), "the command channel is closed");
    return;
  }
  if (call->piece) {
    const std::string& transfer = call->piece->transfer;
    if (call->body.refusal == BulkBody::Refusal::None && !call->piece->last()) {
      target->transfers->check_in(transfer, call->ticket, std::move(call->body.text),
                                  BulkTransfers::Clock::now());
      finish_bulk(request->get(), encode_bulk_reply(Response::success(nullptr)));
      return;
    }
    // Handed on only while the transfer is still the one its pieces were read for.
    if (!target->transfers->drop(transfer, call->ticket) && call->body.refusal == BulkBody::Refusal::None) {
      refuse_bulk(request->get(), "invalid command message");
      return;
    }
  }
  if (call->body.refusal != BulkBody::Refusal::None) {
    refuse_bulk(request->get(), bulk_refusal_text(call->command, call->body.refusal));
    return;
  }
  target->memory->note(call->body.text.size());
  // The reply is finished on the main thread, where the channel (and with it `memory`) ends.
  ReplyFn answer = target->replies->hold_bulk(
      [request, memory = std::weak_ptr<MemoryReturn>(target->memory)](BulkReply reply) {
        if (auto held = memory.lock()) held->note(reply.body.size());
        finish_bulk(request->get(), std::move(reply));
      });
  target->invoker->handle_bulk(call->envelope, std::move(call->body.text), answer);
}

// The command's name, for error texts only; the invoker reads the envelope again in full.
std::string command_of(const std::string& envelope) {
  Json parsed = Json::parse(envelope, nullptr, false);
  if (parsed.is_object()) {
    auto cmd = parsed.find("cmd");
    if (cmd != parsed.end() && cmd->is_string()) return cmd->get<std::string>();
  }
  return "?";
}

}  // namespace

CommandChannel::CommandChannel(std::unique_ptr<Invoker> invoker, std::function<const char*()> page_uri,
                               std::string dev_origin)
    : invoker_(std::move(invoker)),
      page_uri_(std::move(page_uri)),
      dev_origin_(std::move(dev_origin)),
      replies_(MainThreadReplies::create(&invoke_on_main)),
      token_(new_channel_token()),
      target_(std::make_shared<Target>(Target{invoker_.get(), replies_, std::make_shared<MemoryReturn>(),
                                              std::make_shared<BulkTransfers>()})),
      content_(webkit_user_content_manager_new()) {
  UserScriptPtr script(webkit_user_script_new(bridge_script(token_).c_str(),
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

bool CommandChannel::serve_bulk(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr || std::string_view(path) != kBulkPath) return false;
  // The same rule as for messages: only while the view shows the app's own page.
  const char* uri = page_uri_();
  if (uri == nullptr || !is_app_uri(uri)) {
    refuse_bulk(request, "commands are accepted only from the application's own page");
    return true;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = headers != nullptr
                          ? soup_message_headers_get_one(headers, std::string(kBulkTokenHeader).c_str())
                          : nullptr;
  if (method == nullptr || std::string_view(method) != "POST" || token == nullptr ||
      !same_token(token_, token)) {
    refuse_bulk(request, "invalid command message");
    return true;
  }
  const auto header = [headers](std::string_view name) {
    return soup_message_headers_get_one(headers, std::string(name).c_str());
  };
  std::optional<std::string> envelope = decode_bulk_envelope(header(kBulkEnvelopeHeader));
  std::optional<PieceOf> piece = piece_of(header(kBulkTransferHeader), header(kBulkPieceHeader));
  if (!envelope || (piece && !piece->valid)) {
    refuse_bulk(request, "invalid command message");
    return true;
  }
  auto call = std::make_unique<BulkCall>();
  if (piece) {
    BulkTransfers::Out out = target_->transfers->check_out(*piece, BulkTransfers::Clock::now());
    if (out.refusal == BulkTransfers::Refusal::TooMany) {
      refuse_bulk(request, "too many large texts are being sent at once");
      return true;
    }
    if (out.refusal != BulkTransfers::Refusal::None) {
      refuse_bulk(request, "invalid command message");
      return true;
    }
    call->ticket = out.ticket;
    call->budget = out.budget;
    call->body.text = std::move(out.text);
    call->piece = std::move(piece);
  }
  call->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  call->body_stream.reset(webkit_uri_scheme_request_get_http_body(request));
  call->length_hint = bulk_length_hint(header(kBulkLengthHeader));
  call->command = command_of(*envelope);
  call->envelope = std::move(*envelope);
  call->target = target_;
  platform::GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, body_read, nullptr));
  g_task_set_task_data(task.get(), call.release(),
                       [](gpointer p) { std::unique_ptr<BulkCall> drop(static_cast<BulkCall*>(p)); });
  g_task_run_in_thread(task.get(), read_body);
  return true;
}

}  // namespace mirelo::framework
