#include "platform/framework/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/framework/message_dialog.h"

namespace mirelo::framework {
namespace {

struct Captured {
  int calls = 0;
  std::optional<Response> response;
  ReplyFn fn() {
    return [this](Response r) {
      ++calls;
      response = std::move(r);
    };
  }
};

// A table like the host's: one at-once command with a text argument, one asynchronous command
// whose reply is held back until the test releases it.
struct InvokerFixture : ::testing::Test {
  int body_runs = 0;
  std::string last_content;
  ReplyFn held_reply;

  Invoker make() {
    CommandTable app;
    app.add(CommandSpec{"store_write", {{"content", ArgType::Text}}, AtOnceBody{[this](const Json& a) {
                          ++body_runs;
                          last_content = a["content"].get<std::string>();
                          return Response::success(nullptr);
                        }}});
    app.add(CommandSpec{"update_supported", {}, AtOnceBody{[this](const Json&) {
                          ++body_runs;
                          return Response::success(true);
                        }}});
    app.add(CommandSpec{
        "notif_schedule", {{"list", ArgType::List}}, AsyncBody{[this](const Json&, ReplyFn reply) {
          ++body_runs;
          held_reply = std::move(reply);
        }}});
    app.add(CommandSpec{
        "throws", {}, AtOnceBody{[](const Json&) -> Response { throw std::runtime_error("boom"); }}});
    CommandTable framework;
    framework.add(CommandSpec{
        kAppVersionCommand, {}, AtOnceBody{[](const Json&) { return Response::success("1.1.7"); }}});
    framework.add(
        CommandSpec{"plugin:dialog|open", {}, AtOnceBody{[](const Json&) { return Response::success(""); }}});
    return Invoker(std::move(app), std::move(framework), {kAppVersionCommand});
  }
};

TEST_F(InvokerFixture, RefusesWhatTheTableAndCapabilityDoNotHold) {
  Invoker invoker = make();
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"no_such_command", "command no_such_command not found"},
      {"plugin:dialog|open", "command plugin:dialog|open not found"},  // registered, not granted
      {"plugin:shell|execute", "command plugin:shell|execute not found"},
      {"", "command  not found"},
  };
  for (const Case& c : cases) {
    Captured got;
    invoker.invoke(c.name, Json::object(), got.fn());
    ASSERT_EQ(got.calls, 1) << c.name;
    EXPECT_FALSE(got.response->ok) << c.name;
    EXPECT_EQ(got.response->error, c.error);
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(InvokerFixture, ArgumentErrorsKeepTheBodyFromRunning) {
  Invoker invoker = make();
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"store_write", Json::object(), "invalid args for command store_write: missing required key content"},
      {"store_write", Json{{"content", nullptr}},
       "invalid args for command store_write: missing required key content"},
      {"store_write", Json{{"content", 5}},
       "invalid args for command store_write: invalid type for key content: expected a string, found number"},
      {"store_write", Json::array(),
       "invalid args for command store_write: expected an object of arguments, found array"},
      {"notif_schedule", Json{{"list", "x"}},
       "invalid args for command notif_schedule: invalid type for key list: expected an array, found string"},
      {"notif_schedule", Json{{"List", Json::array()}},
       "invalid args for command notif_schedule: missing required key list"},
  };
  for (const Case& c : cases) {
    Captured got;
    invoker.invoke(c.name, c.args, got.fn());
    ASSERT_EQ(got.calls, 1);
    EXPECT_FALSE(got.response->ok);
    EXPECT_EQ(got.response->error, c.error);
  }
  EXPECT_EQ(body_runs, 0);
}

TEST_F(InvokerFixture, GrantedFrameworkAndAppCommandsRun) {
  Invoker invoker = make();
  Captured version;
  invoker.invoke(kAppVersionCommand, Json::object(), version.fn());
  EXPECT_EQ(version.response->value, "1.1.7");

  // Extra arguments are nobody's business: update_supported ignores whatever it is given.
  Captured supported;
  invoker.invoke("update_supported", Json{{"force", true}, {"x", {1, 2}}}, supported.fn());
  ASSERT_TRUE(supported.response->ok);
  EXPECT_EQ(supported.response->value, true);
}

TEST_F(InvokerFixture, AtOnceAnswersWhileAnAsyncCommandWaits) {
  Invoker invoker = make();
  Captured slow;
  invoker.invoke("notif_schedule", Json{{"list", Json::array()}}, slow.fn());
  EXPECT_EQ(slow.calls, 0);
  Captured quick;
  invoker.invoke("update_supported", Json::object(), quick.fn());
  EXPECT_EQ(quick.calls, 1);  // answered inside the call
  held_reply(Response::success(Json::array()));
  EXPECT_EQ(slow.calls, 1);
}

TEST_F(InvokerFixture, ATextHoldingNulReachesTheBodyWhole) {
  Invoker invoker = make();
  Captured got;
  invoker.handle_message(R"({"cmd":"store_write","args":{"content":"a\u0000b"}})", got.fn());
  ASSERT_TRUE(got.response->ok);
  EXPECT_EQ(last_content, std::string("a\0b", 3));
}

TEST_F(InvokerFixture, MalformedMessagesAndThrowingBodiesAnswerErrors) {
  Invoker invoker = make();
  for (const char* text : {"", "{", "[]", R"({"cmd":5})", R"({"args":{}})", "null"}) {
    Captured got;
    invoker.handle_message(text, got.fn());
    ASSERT_EQ(got.calls, 1) << text;
    EXPECT_EQ(got.response->error, "invalid command message") << text;
  }
  Captured missing_args;
  invoker.handle_message(R"({"cmd":"update_supported"})", missing_args.fn());
  EXPECT_TRUE(missing_args.response->ok);

  Captured thrown;
  invoker.invoke("throws", Json::object(), thrown.fn());
  EXPECT_FALSE(thrown.response->ok);
  EXPECT_EQ(thrown.response->error, "boom");
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A message nesting far deeper than any the application writes would exhaust the stack in a
// recursive parse or copy; it is refused before either, and the invoker keeps working.
TEST_F(InvokerFixture, DeeplyNestedMessagesAreRefusedBeforeTheyAreParsedWhole) {
  Invoker invoker = make();
  const std::string deep = nested_arrays(100000);
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {R"({"cmd":"notif_schedule","args":{"list":)" + deep + "}}",
       "invalid args for command notif_schedule: arguments nest deeper than 256 levels"},
      {R"({"cmd":"update_supported","args":{},"extra":)" + deep + "}",
       "invalid args for command update_supported: arguments nest deeper than 256 levels"},
      {R"({"cmd":"no_such_command","args":)" + deep + "}", "command no_such_command not found"},
      {R"({"args":)" + deep + R"(,"cmd":"plugin:dialog|open"})", "command plugin:dialog|open not found"},
      {"[" + deep + "]", "invalid command message"},
      {R"({"args":)" + deep + "}", "invalid command message"},
      {R"({"cmd":)" + deep + "}", "invalid command message"},
  };
  for (const Case& c : cases) {
    Captured got;
    invoker.handle_message(c.text, got.fn());
    ASSERT_EQ(got.calls, 1) << c.error;
    EXPECT_FALSE(got.response->ok);
    EXPECT_EQ(got.response->error, c.error);
  }
  EXPECT_EQ(body_runs, 0);

  // At the bound the message is an ordinary one.
  Captured at_bound;
  invoker.handle_message(R"({"cmd":"notif_schedule","args":{"list":)" + nested_arrays(254) + "}}",
                         at_bound.fn());
  EXPECT_EQ(body_runs, 1);
  EXPECT_EQ(at_bound.calls, 0);  // held by the asynchronous body
  held_reply(Response::success(nullptr));
  EXPECT_EQ(at_bound.calls, 1);
}

// One unpaired UTF-16 surrogate costs its own character, not the whole command: escaped (as the
// page's JSON writer sends it) or as the stray bytes a careless encoder writes.
TEST_F(InvokerFixture, LoneSurrogatesBecomeReplacementCharactersFieldByField) {
  Invoker invoker = make();
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string message;
    std::string content;
  } cases[] = {
      {R"({"cmd":"store_write","args":{"content":"a\ud800"}})", "a" + fffd},
      {R"({"cmd":"store_write","args":{"content":"\udc00b\ud83d\ude00"}})", fffd + "b\xF0\x9F\x98\x80"},
      {R"({"cmd":"store_write","args":{"content":"\ud800\ud800\udc00"}})", fffd + "\xF0\x90\x80\x80"},
      {R"({"cmd":"store_write","args":{"content":"\\ud800"}})", "\\ud800"},  // an escaped backslash
      {"{\"cmd\":\"store_write\",\"args\":{\"content\":\"a\xED\xA0\x80z\"}}", "a" + fffd + fffd + fffd + "z"},
  };
  for (const Case& c : cases) {
    Captured got;
    invoker.handle_message(c.message, got.fn());
    ASSERT_EQ(got.calls, 1) << c.message;
    EXPECT_TRUE(got.response->ok) << got.response->error;
    EXPECT_EQ(last_content, c.content) << c.message;
  }
}

TEST(CommandTable, RefusesADuplicateName) {
  CommandTable table;
  table.add(CommandSpec{"a", {}, AtOnceBody{}});
  EXPECT_THROW(table.add(CommandSpec{"a", {}, AtOnceBody{}}), std::logic_error);
}

TEST(EncodeReply, ValueAndErrorShapes) {
  EXPECT_EQ(encode_reply(Response::success(Json{{"b", 1}, {"a", nullptr}})),
            R"({"ok":true,"value":{"b":1,"a":null}})");
  EXPECT_EQ(encode_reply(Response::success(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_reply(Response::failure("写数据文件失败：x")),
            R"({"ok":false,"error":"写数据文件失败：x"})");
  // No raw NUL (the text goes to the script engine as a C string) and no throw on bad UTF-8.
  EXPECT_EQ(encode_reply(Response::success(std::string("a\0b", 3))), R"({"ok":true,"value":"a\u0000b"})");
  EXPECT_EQ(encode_reply(Response::failure("\xff")), "{\"ok\":false,\"error\":\"\xEF\xBF\xBD\"}");
}

TEST(MessageDialogArgs, ReadsDefaultsAndRefusesUnknownValues) {
  auto plain = read_message_dialog_args(Json{{"message", "Delete?"}});
  ASSERT_TRUE(std::holds_alternative<MessageDialogArgs>(plain));
  const auto& p = std::get<MessageDialogArgs>(plain);
  EXPECT_EQ(p.message, "Delete?");
  EXPECT_FALSE(p.title.has_value());
  EXPECT_EQ(p.kind, MessageDialogArgs::Kind::Info);
  EXPECT_FALSE(p.ok_cancel);

  auto full = read_message_dialog_args(Json{{"message", "m"},
                                            {"title", "t"},
                                            {"kind", "warning"},
                                            {"buttons", "okCancel"},
                                            {"okLabel", "删除"},
                                            {"cancelLabel", nullptr}});
  ASSERT_TRUE(std::holds_alternative<MessageDialogArgs>(full));
  const auto& f = std::get<MessageDialogArgs>(full);
  EXPECT_EQ(f.kind, MessageDialogArgs::Kind::Warning);
  EXPECT_TRUE(f.ok_cancel);
  EXPECT_EQ(f.ok_label, "删除");
  EXPECT_FALSE(f.cancel_label.has_value());

  struct Case {
    Json args;
    const char* error;
  } bad[] = {
      {Json::object(), "invalid args for command plugin:dialog|message: missing required key message"},
      {Json{{"message", "m"}, {"kind", "question"}},
       "invalid args for command plugin:dialog|message: unknown kind question"},
      {Json{{"message", "m"}, {"buttons", "yesNo"}},
       "invalid args for command plugin:dialog|message: unknown buttons yesNo"},
      {Json{{"message", "m"}, {"title", 3}},
       "invalid args for command plugin:dialog|message: invalid type for key title: expected a string or "
       "null, found number"},
  };
  for (const Case& c : bad) {
    auto got = read_message_dialog_args(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), c.error);
  }
}

TEST(MessageDialogArgs, LabelsNeverBecomeMnemonics) {
  EXPECT_EQ(plain_button_label("_Delete_all"), "__Delete__all");
  EXPECT_EQ(plain_button_label("取消"), "取消");
}

}  // namespace
}  // namespace mirelo::framework
