// The page side of the command channel and of events, run in a bare JavaScriptCore context with
// a stand-in for WebKit's message handler.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>

#include "platform/common/glib_ptr.h"
#include "platform/framework/bridge_script.h"
#include "platform/framework/commands.h"
#include "platform/framework/events.h"

namespace mirelo::framework {
namespace {

constexpr const char* kToken = "0123456789abcdef";

// A page with the bridge running, whose state lives in script globals such as `posted` and
// `nextReply`, so later evaluations can read and change it. The order of construction matters: the
// bridge must find the message handler when it starts, because replacing the handler afterwards
// has no effect on it. What was posted accumulates for the life of the page.
class Page {
 public:
  // `before` runs after the stand-ins and before the bridge script starts.
  explicit Page(const std::string& before = "") : context_(jsc_context_new()) {
    // The handler reads `nextReply` at the moment of the call, so a test sets it before invoking.
    // A string resolves the promise as the native side's answer would; anything else, such as an
    // Error, rejects it. Only mousedown listeners are kept, for tests to call by hand.
    eval(R"JS(
      var window = globalThis;
      var console = { error: function () {} };
      var posted = [];
      var nextReply = '{"ok":true,"value":null}';
      var pressListeners = [];
      window.addEventListener = function (type, fn) { if (type === "mousedown") pressListeners.push(fn); };
      window.webkit = { messageHandlers: { mirelo: { postMessage: function (text) {
        posted.push(text);
        var reply = nextReply;
        return typeof reply === "string" ? Promise.resolve(reply) : Promise.reject(reply);
      } } } };
    )JS");
    eval(before);
    eval(bridge_script(kToken));
  }

  // The value a script expression evaluates to, as the engine writes it in JSON.
  std::string json_of(const std::string& code) {
    platform::GObjectPtr<JSCValue> value(jsc_context_evaluate(context_.get(), code.c_str(), -1));
    // An indent of 0 keeps the JSON on one line. A value with no JSON form, such as undefined,
    // gives the empty string.
    platform::GCharPtr text(jsc_value_to_json(value.get(), 0));
    return text ? text.get() : "";
  }

  // Answers the result as plain text, so a script string comes back without quotes and a boolean
  // as true or false. A thrown exception is not raised in C++ but returned as text starting with
  // "exception: ", which a caller that ignores the result will not notice.
  std::string eval(const std::string& code) {
    platform::GObjectPtr<JSCValue> value(jsc_context_evaluate(context_.get(), code.c_str(), -1));
    if (JSCException* e = jsc_context_get_exception(context_.get())) {
      // The context owns the exception, so its message is copied before clearing releases it.
      // Without the clearing, the next evaluation would report this same exception again.
      std::string message = jsc_exception_get_message(e);
      jsc_context_clear_exception(context_.get());
      return "exception: " + message;
    }
    platform::GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
  }

  // Settles an invoke() and answers what it resolved or rejected with.
  std::string settle(const std::string& call) {
    // Promise callbacks run only after the calling script has finished, so the outcome is read by
    // a second evaluation. A promise that has not settled by then shows as "pending". The type is
    // written into the error text so that a test can tell a rejection with a string from one with
    // an Error object.
    eval("var settled = 'pending'; " + call +
         ".then(function (v) { settled = 'value:' + JSON.stringify(v); },"
         "      function (e) { settled = 'error:' + (typeof e) + ':' + e; });");
    return eval("settled");
  }

 private:
  platform::GObjectPtr<JSCContext> context_;
};

TEST(BridgeScript, APressOnADragRegionItselfMovesOrMaximisesTheWindow) {
  struct Case {
    const char* name;
    const char* event;
    // Also decides whether the default action should have been prevented: yes exactly when a
    // command is expected.
    const char* posted;  // the command sent, or "" for none
  } cases[] = {
      {"press on the region", "{button: 0, detail: 1, target: region}", "plugin:window|start_dragging"},
      {"double press on the region", "{button: 0, detail: 2, target: region}",
       "plugin:window|toggle_maximize"},
      {"secondary button", "{button: 2, detail: 1, target: region}", ""},
      {"a control inside the region", "{button: 0, detail: 1, target: control}", ""},
      {"no target", "{button: 0, detail: 1, target: null}", ""},
  };
  for (const Case& c : cases) {
    // A new page for each case, since `posted[0]` must be this case's command and not one left by
    // an earlier press.
    Page page;
    // Only `region` itself carries the drag attribute; `control` denies having any, as a button
    // placed inside the region would.
    page.eval(R"(
      var region = { hasAttribute: function (n) { return n === "data-drag-region"; } };
      var control = { hasAttribute: function () { return false; } };
      var prevented = false;)");
    // Plays one press by calling the listeners the bridge registered. With detail 2 on the region,
    // for example, a single toggle_maximize is posted and `prevented` turns true.
    page.eval(std::string("var e = ") + c.event + "; e.preventDefault = function () { prevented = true; };" +
              "pressListeners.forEach(function (fn) { fn(e); });");
    const std::string posted = page.eval("posted.length ? JSON.parse(posted[0]).cmd : ''");
    EXPECT_EQ(posted, c.posted) << c.name;
    EXPECT_EQ(page.eval("prevented"), std::string(*c.posted != '\0' ? "true" : "false")) << c.name;
  }
}

TEST(BridgeScript, InvokeResolvesValuesAndRejectsWithTheErrorText) {
  Page page;
  // The bridge unwraps this envelope: ok true resolves with the inner value alone, so the caller
  // sees {"n":1}.
  page.eval(R"(nextReply = '{"ok":true,"value":{"n":1}}')");
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("store_read", {}))"), R"(value:{"n":1})");
  EXPECT_EQ(page.eval("posted[0]"), R"({"cmd":"store_read","args":{}})");

  page.eval(R"(nextReply = '{"ok":false,"error":"command nope not found"}')");
  // Called without arguments on purpose: the message must still carry an empty `args` object.
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("nope"))"), "error:string:command nope not found");
  EXPECT_EQ(page.eval("posted[1]"), R"({"cmd":"nope","args":{}})");

  // A reply that does not parse rejects with its raw text quoted, rather than leaving the promise
  // pending or throwing a bare syntax error.
  page.eval(R"(nextReply = 'not json')");
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("x", {}))"), "error:string:malformed reply: not json");

  page.eval(R"(nextReply = new Error("handler gone"))");
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("x", {}))"), "error:string:handler gone");
}

TEST(BridgeScript, TheBridgeObjectCannotBeReplaced) {
  Page page;
  EXPECT_EQ(page.eval("Object.isFrozen(window.__MIRELO__)"), "true");
  // Writing to a read-only property throws in strict code and is silently ignored otherwise. The
  // catch admits both, and the check that follows decides.
  page.eval("try { window.__MIRELO__ = {}; } catch (e) {}");
  page.eval("try { window.__MIRELO__.invoke = null; } catch (e) {}");
  EXPECT_EQ(page.eval("typeof window.__MIRELO__.invoke"), "function");
  // Swapping the message handler after start does not redirect commands.
  page.eval(
      "window.webkit.messageHandlers.mirelo = { postMessage: function () { return "
      "Promise.resolve('{\"ok\":true,\"value\":\"stolen\"}'); } }");
  page.eval(R"(nextReply = '{"ok":true,"value":"real"}')");
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("x", {}))"), R"(value:"real")");
}

// A page of the app's own origin with fetch: calls that name a bulk argument go as requests to
// the scheme, their text as the body and the rest as the envelope.
const std::string kFetchStandIn = R"JS(
      var fetched = [];
      var nextResponse = { kind: "envelope", body: '{"ok":true,"value":null}' };
      window.location = { protocol: "mirelo:" };
      window.fetch = function (url, init) {
        fetched.push({ url: url, init: init });
        var r = nextResponse;
        if (r instanceof Error) return Promise.reject(r);
        return Promise.resolve({
          headers: { get: function (name) { return name === "X-Mirelo-Reply" ? r.kind : null; } },
          text: function () { return Promise.resolve(r.body); }
        });
      };
    )JS";

TEST(BridgeScript, BulkCallsSendTheirTextAsTheBodyAndReadTheAnswerByItsKind) {
  struct Case {
    const char* name;
    // Its `kind` becomes the X-Mirelo-Reply header, which decides how the body is read: an
    // envelope is unwrapped, text is passed on unparsed, and JSON is parsed. That is why the text
    // answer settles as a quoted string although its content looks like an object.
    const char* response;  // the next response, as a script expression
    // The third argument of invoke picks the lane: a name moves that argument into the body, and
    // null asks for a bulk answer with nothing to send.
    const char* call;
    const char* settled;
    const char* envelope;  // "" when nothing may be fetched
    // Written by JSON.stringify, so a lone surrogate appears as its escape and a byte array as an
    // object of indexes, {"0":123,"1":125} for two bytes.
    const char* body;      // the body sent, as JSON ("none" for none)
    // Expected only for bytes, where it is their count: 2 for the array of 123 and 125.
    const char* length;    // the length header sent ("undefined" for none)
  } cases[] = {
      {"a text argument as the body", R"({ kind: "envelope", body: '{"ok":true,"value":null}' })",
       R"(window.__MIRELO__.invoke("store_write", { content: "大\ud800文本", tag: "x" }, "content"))",
       "value:null", R"({"cmd":"store_write","args":{"tag":"x"},"bulk":"content"})", R"("大\ud800文本")",
       "undefined"},
      {"a text answer", R"({ kind: "text", body: '{"tasks":[]}' })",
       R"(window.__MIRELO__.invoke("store_read", {}, null))", R"(value:"{\"tasks\":[]}")",
       R"({"cmd":"store_read","args":{}})", "none", "undefined"},
      {"a JSON answer", R"({ kind: "json", body: '[1,{"a":"b"}]' })",
       R"(window.__MIRELO__.invoke("sync_peek_inbox", {}, null))", R"(value:[1,{"a":"b"}])",
       R"({"cmd":"sync_peek_inbox","args":{}})", "none", "undefined"},
      {"an error", R"({ kind: "envelope", body: '{"ok":false,"error":"写数据文件失败：磁盘已满"}' })",
       R"(window.__MIRELO__.invoke("store_write", { content: "" }, "content"))",
       "error:string:写数据文件失败：磁盘已满", R"({"cmd":"store_write","args":{},"bulk":"content"})",
       R"("")", "undefined"},
      {"an unreadable JSON answer", R"({ kind: "json", body: '[1,' })",
       R"(window.__MIRELO__.invoke("sync_peek_inbox", {}, null))", "error:string:malformed reply: [1,",
       R"({"cmd":"sync_peek_inbox","args":{}})", "none", "undefined"},
      {"a failed request", R"(new TypeError("Load failed"))",
       R"(window.__MIRELO__.invoke("store_read", {}, null))", "error:string:Load failed",
       R"({"cmd":"store_read","args":{}})", "none", "undefined"},
      {"UTF-8 bytes as the body, as they are", R"({ kind: "envelope", body: '{"ok":true,"value":null}' })",
       R"(window.__MIRELO__.invoke("store_write", { content: new Uint8Array([123, 125]) }, "content"))",
       "value:null", R"({"cmd":"store_write","args":{},"bulk":"content"})", R"({"0":123,"1":125})", "2"},
      {"a bulk argument that is no text", R"({ kind: "text", body: "" })",
       R"(window.__MIRELO__.invoke("store_write", { content: 7 }, "content"))",
       "error:string:invalid args for command store_write: content must be a string or UTF-8 bytes", "",
       "none", "undefined"},
      {"bytes of another kind", R"({ kind: "text", body: "" })",
       R"(window.__MIRELO__.invoke("store_write", { content: new Uint16Array([123]) }, "content"))",
       "error:string:invalid args for command store_write: content must be a string or UTF-8 bytes", "",
       "none", "undefined"},
  };
  for (const Case& c : cases) {
    // Passed as `before`, so the app's origin and fetch are in place when the bridge starts.
    Page page(kFetchStandIn);
    page.eval(std::string("nextResponse = ") + c.response + ";");
    EXPECT_EQ(page.settle(c.call), c.settled) << c.name;
    // The call was refused for its argument type, so no request may have left the page.
    if (*c.envelope == '\0') {
      EXPECT_EQ(page.eval("fetched.length"), "0") << c.name;
      continue;
    }
    // The checks below index `fetched[0]`, so this one must stop the test when nothing was
    // fetched.
    ASSERT_EQ(page.eval("fetched.length"), "1") << c.name;
    EXPECT_EQ(page.eval("fetched[0].url"), "mirelo://localhost/__bulk") << c.name;
    EXPECT_EQ(page.eval("fetched[0].init.method"), "POST") << c.name;
    EXPECT_EQ(page.eval("fetched[0].init.headers['X-Mirelo-Channel']"), kToken) << c.name;
    // The envelope travels percent-encoded, because a header value cannot carry arbitrary Unicode
    // text.
    EXPECT_EQ(page.eval("decodeURIComponent(fetched[0].init.headers['X-Mirelo-Invoke'])"), c.envelope)
        << c.name;
    // Tells an absent body from an empty one: content "" must be sent as "", while a call without
    // bulk text sends none.
    EXPECT_EQ(page.eval("'body' in fetched[0].init && fetched[0].init.body !== undefined ? "
                        "JSON.stringify(fetched[0].init.body) : 'none'"),
              c.body)
        << c.name;
    // String() turns a missing header into "undefined", so both outcomes compare as text.
    EXPECT_EQ(page.eval("String(fetched[0].init.headers['X-Mirelo-Length'])"), c.length) << c.name;
    // The message lane must stay unused, or the command would run twice.
    EXPECT_EQ(page.eval("posted.length"), "0") << c.name;
  }
}

// A page shown from any other origin (the development server) has no bulk lane: the same call
// goes as a message, its text inside the arguments, and reads the message's reply.
TEST(BridgeScript, WithoutTheAppOriginABulkCallIsAMessage) {
  // The later assignment replaces only the location and leaves fetch available, so it is the
  // origin that rules out the bulk lane.
  Page page(kFetchStandIn + "window.location = { protocol: 'http:' };");
  page.eval(R"(nextReply = '{"ok":true,"value":"done"}')");
  EXPECT_EQ(page.settle(R"(window.__MIRELO__.invoke("store_write", { content: "文本" }, "content"))"),
            R"(value:"done")");
  EXPECT_EQ(page.eval("fetched.length"), "0");
  EXPECT_EQ(page.eval("posted[0]"), R"({"cmd":"store_write","args":{"content":"文本"}})");

  // Bytes go as the text they encode, the other arguments as they were.
  page.eval(R"(TextDecoder = function () {}; TextDecoder.prototype.decode = function (b) {
                 return "decoded:" + Array.prototype.join.call(b, ","); };)");
  // The decoder defined just above marks its output, so "decoded:123,125" in the message proves
  // that the bytes went through it.
  EXPECT_EQ(
      page.settle(
          R"(window.__MIRELO__.invoke("store_write", { content: new Uint8Array([123, 125]), tag: "t" }, "content"))"),
      R"(value:"done")");
  EXPECT_EQ(page.eval("posted[1]"),
            R"({"cmd":"store_write","args":{"content":"decoded:123,125","tag":"t"}})");
}

// A message holding a lone surrogate, whether the bridge posted it (its JSON writer escapes it)
// or a page script posted the raw text itself, reaches the command with U+FFFD in that one
// place and every other field intact.
TEST(CommandMessages, ALoneSurrogateCostsOnlyItsOwnCharacter) {
  Page page;
  page.eval(R"(window.__MIRELO__.invoke("store_write", { content: "a\ud800b", tag: "x" }))");
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    // An expression giving the message as a script string. In the first case the text holds the
    // surrogate as an escape sequence; in the second it holds the surrogate itself.
    const char* what;
    std::string message_expression;
  } cases[] = {
      {"posted by the bridge", "posted[0]"},
      {"posted raw by the page", R"('{"cmd":"store_write","args":{"content":"a\ud800b","tag":"x"}}')"},
  };
  for (const Case& c : cases) {
    // The message is itself JSON text, so encoding it again wraps it in a second layer. This call
    // removes the outer one and leaves the command's JSON for the invoker.
    std::optional<std::string> text = message_text_from_json(page.json_of(c.message_expression));
    ASSERT_TRUE(text.has_value()) << c.what;
    // Built anew for each case, as the table is moved into the invoker.
    CommandTable table;
    std::string content;
    std::string tag;
    // Only `content` is declared, yet `tag` must reach the body too.
    table.add(CommandSpec{"store_write", {{"content", ArgType::Text}}, AtOnceBody{[&](const Json& a) {
                            content = a["content"].get<std::string>();
                            tag = a["tag"].get<std::string>();
                            return Response::success(nullptr);
                          }}});
    Invoker invoker(std::move(table), {}, {});
    std::optional<Response> answer;
    invoker.handle_message(*text, [&](Response r) { answer = std::move(r); });
    // No loop runs in between, so the answer must already have arrived when handle_message
    // returns.
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_TRUE(answer->ok) << c.what << ": " << answer->error;
    EXPECT_EQ(content, "a" + fffd + "b") << c.what;
    EXPECT_EQ(tag, "x") << c.what;
  }
  // A message that is not a JSON string gives no text, and neither does the empty string that
  // `json_of` answers for a value without a JSON form.
  EXPECT_FALSE(message_text_from_json("{}").has_value());
  EXPECT_FALSE(message_text_from_json("").has_value());
}

TEST(EventScript, DeliversPayloadsIntactToListenersOfThatName) {
  Page page;
  page.eval(R"(
    var got = [];
    var a = window.__MIRELO__.listen("menu", function (p) { got.push(["a", p]); });
    window.__MIRELO__.listen("menu", function (p) { got.push(["b", p]); });
    window.__MIRELO__.listen("notif-action", function (p) { got.push(["n", p]); });
  )");
  // Holds what could end a string literal or a script early: quotes, a closing tag, the two
  // Unicode line separators and template syntax.
  Json tricky = std::string("\");alert(1);//</script>\u2028\u2029'`${x}");
  page.eval(event_script("menu", tricky));
  page.eval(event_script("notif-action", nullptr));
  page.eval("window.__MIRELO__.unlisten(a)");
  // By now the first listener is removed, so "settings" must reach only the second one.
  page.eval(event_script("menu", "settings"));
  page.eval(event_script("sync-remote", nullptr));  // nobody listens: nothing happens
  Json got = Json::parse(page.eval("JSON.stringify(got)"));
  // Listeners of one name are called in the order they were added, and a null payload arrives as
  // null rather than being left out.
  Json expected = Json::array({Json::array({"a", tricky}), Json::array({"b", tricky}),
                               Json::array({"n", nullptr}), Json::array({"b", "settings"})});
  EXPECT_EQ(got, expected);
}

TEST(EventScript, NameAndPayloadStayStringLiterals) {
  // The name tries to close the call and start another, and the payload holds a byte that is never
  // valid in UTF-8.
  std::string script = event_script("x\");evil();(\"", Json{{"k", "\xff"}});
  // One call with two string arguments, whatever the input; bad UTF-8 replaced, not thrown.
  EXPECT_EQ(script,
            R"(window.__MIRELO__&&window.__MIRELO__.__emit("x\");evil();(\"","{\"k\":\"\ufffd\"}");)");
  Page page;
  // Listens under the very same awkward name. If the name broke out of its literal, this listener
  // would not be called and `seen` would stay null.
  page.eval("var seen = null; window.__MIRELO__.listen('x\");evil();(\"', function (p) { seen = p; });");
  page.eval(script);
  EXPECT_EQ(page.eval("JSON.stringify(seen)"), "{\"k\":\"\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace mirelo::framework
