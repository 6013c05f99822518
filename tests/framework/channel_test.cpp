// The command channel in a real web view: the bridge script's bulk lane through WebKit's network
// stack to the scheme, the host's checks on it, and texts of megabytes crossing both ways intact.

#include "platform/framework/command_channel.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/common/glib_ptr.h"
#include "platform/framework/bulk_lane.h"
#include "platform/framework/csp.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/scheme.h"

namespace mirelo::framework {
namespace {

using std::chrono::milliseconds;

bool run_until(const std::function<bool()>& done, milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// The same text in the page (built by kRowsScript) and here.
std::string rows_text() {
  std::string text;
  for (int i = 0; i < 150000; ++i) text += "row " + std::to_string(i) + " 中文 ✓\n";
  return text;
}
constexpr const char* kRowsScript =
    "function rows() { var s = ''; for (var i = 0; i < 150000; i++) s += 'row ' + i + ' 中文 ✓\\n'; return "
    "s; }";

// The page's script is a file of its own: the policy the page is served with allows no inline script.
const std::string kPage = "<!doctype html><meta charset='utf-8'><script src='page.js'></script>";
const std::string kPageScript =
    std::string(kRowsScript) +
    "; window.results = {};"
    "function settle(key, promise) {"
    "  promise.then(function (v) { results[key] = 'value:' + (typeof v === 'string' && v.length > 100"
    "    ? 'text of ' + v.length + (v === rows() ? ' (same)' : ' (different)') : JSON.stringify(v)); },"
    "    function (e) { results[key] = 'error:' + (typeof e) + ':' + e; });"
    "}";

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    CommandTable table;
    table.add(CommandSpec{"take_text",
                          {{"text", ArgType::Text}, {"tag", ArgType::Text}},
                          AsyncBody{[this](Json args, const ReplyFn& reply) {
                            received_ = args["text"].get<std::string>();
                            tag_ = args["tag"].get<std::string>();
                            ++taken_;
                            reply(Response::success(nullptr));
                          }},
                          "text"});
    table.add(
        CommandSpec{"give_text", {}, AtOnceBody{[](const Json&) { return Response::text(rows_text()); }}});
    table.add(CommandSpec{
        "give_json", {}, AtOnceBody{[](const Json&) { return Response::json_text(R"([1,{"a":"字"}])"); }}});
    table.add(CommandSpec{
        "fail", {}, AtOnceBody{[](const Json&) { return Response::failure("写数据文件失败：磁盘已满"); }}});
    channel_ = std::make_unique<CommandChannel>(
        std::make_unique<Invoker>(std::move(table), CommandTable{}, std::set<std::string, std::less<>>{}),
        [this] { return view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr; });
    context_.reset(webkit_web_context_new());
    config_.csp = content_security_policy({});
    register_app_scheme(context_.get(), config_, [this](WebKitURISchemeRequest* request) {
      if (channel_->serve_bulk(request)) return true;
      serve_page(request);
      return true;
    });
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", channel_->content(), nullptr));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    bool loaded = false;
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(view_, "mirelo://localhost/index.html");
    ASSERT_TRUE(run_until([&] { return loaded; }, milliseconds(20000)));
    g_signal_handlers_disconnect_by_data(view_, &loaded);
  }

  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
    view_ = nullptr;
  }

  void serve_page(WebKitURISchemeRequest* request) const {
    const bool script = std::string_view(webkit_uri_scheme_request_get_path(request)) == "/page.js";
    const std::string& body = script ? kPageScript : kPage;
    const char* type = script ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8";
    platform::BytesPtr bytes(g_bytes_new(body.data(), body.size()));
    platform::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    platform::GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "Content-Security-Policy", config_.csp.c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), type);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  // Runs `call` (a promise expression) in the page and answers what it settled to.
  std::string settle(const std::string& call) {
    const std::string key = "k" + std::to_string(next_key_++);
    evaluate("settle('" + key + "', " + call + "); 0");
    std::string answer;
    run_until(
        [&] {
          answer = evaluate("String(results['" + key + "'])");
          return answer != "undefined";
        },
        milliseconds(20000));
    return answer;
  }

  std::string evaluate(const std::string& script) {
    struct Out {
      std::string text;
      bool done = false;
    } out;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          platform::GObjectPtr<JSCValue> value(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
          if (value) {
            platform::GCharPtr text(jsc_value_to_string(value.get()));
            o->text = text ? text.get() : "";
          }
          o->done = true;
        },
        &out);
    run_until([&] { return out.done; }, milliseconds(10000));
    return out.text;
  }

  AppConfig config_;
  std::unique_ptr<CommandChannel> channel_;
  platform::GObjectPtr<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string received_;
  std::string tag_;
  int taken_ = 0;
  int next_key_ = 0;
};

TEST_F(ChannelTest, MegabytesCrossTheBulkLaneIntactBothWays) {
  // Into the host: the text as the body, its lone surrogate repaired, the rest of the arguments
  // beside it.
  EXPECT_EQ(
      settle("window.__MIRELO__.invoke('take_text', { text: '\\ud800' + rows(), tag: '标签' }, 'text')"),
      "value:null");
  // Compared whole, reported by size: the texts are megabytes long.
  const std::string sent = "\xEF\xBF\xBD" + rows_text();
  EXPECT_TRUE(received_ == sent) << received_.size() << " bytes received, " << sent.size() << " sent";
  EXPECT_EQ(tag_, "标签");
  // The same text as its UTF-8 bytes, as the data file is sent, arrives as the same bytes.
  EXPECT_EQ(settle("window.__MIRELO__.invoke('take_text', { text: new TextEncoder().encode(rows()), tag: 't' "
                   "}, 'text')"),
            "value:null");
  EXPECT_TRUE(received_ == rows_text())
      << received_.size() << " bytes received, " << rows_text().size() << " sent";
  // Out of it: a text answer is the text itself; a JSON text answer is its value.
  // The page counts UTF-16 units: each row's "中文 ✓" is nine bytes here and three units there.
  const std::string expected =
      "value:text of " + std::to_string(rows_text().size() - std::size_t{150000} * 6) + " (same)";
  EXPECT_EQ(settle("window.__MIRELO__.invoke('give_text', {}, null)"), expected);
  EXPECT_EQ(settle("window.__MIRELO__.invoke('give_json', {}, null)"), R"(value:[1,{"a":"字"}])");
  // Errors are texts, and the same answers reach a call sent as a message.
  EXPECT_EQ(settle("window.__MIRELO__.invoke('fail', {}, null)"), "error:string:写数据文件失败：磁盘已满");
  EXPECT_EQ(settle("window.__MIRELO__.invoke('give_json', {})"), R"(value:[1,{"a":"字"}])");
  EXPECT_EQ(settle("window.__MIRELO__.invoke('nope', {}, null)"), "error:string:command nope not found");
}

// A text larger than a piece crosses in pieces: it arrives whole whatever its size against the
// piece's, a character cut by a piece's end included, and a text that is not UTF-8 once joined is
// refused without reaching the command.
TEST_F(ChannelTest, ATextInPiecesArrivesWholeOrNotAtAll) {
  const std::size_t piece = kBulkPieceBytes;
  struct Case {
    const char* name;
    std::string make;  // a script making the text's bytes
    std::string text;  // what the command receives
  } cases[] = {
      {"one piece exactly", "new TextEncoder().encode('a'.repeat(" + std::to_string(piece) + "))",
       std::string(piece, 'a')},
      {"one byte more", "new TextEncoder().encode('b'.repeat(" + std::to_string(piece + 1) + "))",
       std::string(piece + 1, 'b')},
      {"a character across the cut",
       "new TextEncoder().encode('c'.repeat(" + std::to_string(piece - 1) + ") + '中' + 'd'.repeat(" +
           std::to_string(piece) + "))",
       std::string(piece - 1, 'c') + "中" + std::string(piece, 'd')},
      {"a string", "'字'.repeat(" + std::to_string(piece) + ")",
       [piece] {
         std::string out;
         for (std::size_t i = 0; i < piece; ++i) out += "字";
         return out;
       }()},
  };
  int taken = taken_;
  for (const Case& c : cases) {
    received_.clear();
    EXPECT_EQ(settle("window.__MIRELO__.invoke('take_text', { text: " + c.make + ", tag: 't' }, 'text')"),
              "value:null")
        << c.name;
    EXPECT_EQ(taken_, ++taken) << c.name;
    EXPECT_TRUE(received_ == c.text) << c.name << ": " << received_.size() << " bytes received, "
                                     << c.text.size() << " sent";
  }
  EXPECT_EQ(settle("window.__MIRELO__.invoke('take_text', { text: (function () { var b = new Uint8Array(" +
                   std::to_string(piece * 2 + 10) + ").fill(97); b[" + std::to_string(piece + 3) +
                   "] = 255; return b; })(), tag: 't' }, 'text')"),
            "error:string:invalid args for command take_text: the text is not valid UTF-8");
  EXPECT_EQ(taken_, taken);
}

// Only the bridge's own calls are taken: a request without the channel's token, with a wrong
// one, or of another method never reaches a command.
TEST_F(ChannelTest, RequestsWithoutTheChannelsTokenAreRefused) {
  const std::string envelope =
      "encodeURIComponent(JSON.stringify({cmd: 'take_text', args: {tag: 'x'}, bulk: 'text'}))";
  struct Case {
    const char* name;
    std::string init;
  } cases[] = {
      {"no token", "{ method: 'POST', headers: { 'X-Mirelo-Invoke': " + envelope + " }, body: 'stolen' }"},
      {"a wrong token", "{ method: 'POST', headers: { 'X-Mirelo-Invoke': " + envelope +
                            ", 'X-Mirelo-Channel': 'ab' }, body: 'stolen' }"},
      {"no envelope", "{ method: 'POST', body: 'stolen' }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        settle("fetch('mirelo://localhost/__bulk', " + c.init + ").then(function (r) { return r.text(); })"),
        R"(value:"{\"ok\":false,\"error\":\"invalid command message\"}")")
        << c.name;
  }
  EXPECT_EQ(settle("fetch('mirelo://localhost/__bulk').then(function (r) { return r.text(); })"),
            R"(value:"{\"ok\":false,\"error\":\"invalid command message\"}")");
  EXPECT_EQ(taken_, 0);
}

}  // namespace
}  // namespace mirelo::framework
