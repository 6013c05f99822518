#pragma once
// The command table, the capability check and argument checking: everything about routing a
// command message that does not need a window, so it is tested without one.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/framework/response.h"

namespace mirelo::framework {

enum class ArgType { Text, Boolean, Number, List, Object, TextOrNull, Any };

struct ArgSpec {
  std::string key;
  ArgType type;
  bool required = true;
};

// Called exactly once per command, from any thread; the backend brings it to the main thread.
using ReplyFn = std::function<void(Response)>;
// Answered inside the dispatcher's call, on the calling (main) thread.
using AtOnceBody = std::function<Response(const Json& args)>;
// Answers later through the reply, typically from the pool for blocking work. The arguments are
// the body's own, so a large text among them can be moved on instead of copied.
using AsyncBody = std::function<void(Json args, ReplyFn reply)>;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  std::variant<AtOnceBody, AsyncBody> body;
  // The text argument that may arrive as the bulk lane's body instead of inside the arguments
  // (empty: none may).
  std::string bulk = {};
};

class CommandTable {
 public:
  // A second command of the same name is a programming error: throws std::logic_error.
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

std::string command_not_found(std::string_view name);
std::string invalid_args(std::string_view name, std::string_view detail);

// Empty when `args` fits the command's declared arguments; otherwise the framework's argument
// error. Keys the command does not declare are ignored.
std::string check_args(const CommandSpec& spec, const Json& args);

// The message text inside the JSON string literal that the script engine wrote for a posted
// value. The engine's plain conversion to UTF-8 stops at a lone surrogate and loses the rest of
// the message; its JSON form escapes it instead, and the escape is repaired here (U+FFFD).
// Nothing when the literal is not a JSON string.
std::optional<std::string> message_text_from_json(std::string_view json_literal);

// Routes command messages: the application's own commands are always callable; framework
// commands only when the capability grants them; everything else is "not found".
class Invoker {
 public:
  Invoker(CommandTable app, CommandTable framework, std::set<std::string, std::less<>> granted);

  void invoke(std::string_view name, Json args, const ReplyFn& reply) const;
  // The raw message the page posts: {"cmd": text, "args": object}. A message nesting deeper than
  // the outside-JSON bound is refused (argument error) before anything parses it whole; lone
  // surrogates, escaped or as stray bytes, become U+FFFD in the text that holds them.
  void handle_message(std::string_view raw, const ReplyFn& reply) const;
  // A call of the bulk lane: `envelope` is {"cmd": text, "args": object, "bulk": key or absent},
  // checked like a message; `body`, valid UTF-8, is the text of the argument named by "bulk",
  // which must be the command's own bulk argument. Without a "bulk" key there is no body.
  void handle_bulk(std::string_view envelope, std::string body, const ReplyFn& reply) const;

 private:
  struct Message {
    std::string name;
    Json args;
    std::optional<std::string> bulk;
  };
  const CommandSpec* resolve(std::string_view name) const;
  // The message's parts, or nothing after answering why it is refused.
  std::optional<Message> read_message(std::string_view raw, const ReplyFn& reply) const;

  CommandTable app_;
  CommandTable framework_;
  std::set<std::string, std::less<>> granted_;
};

}  // namespace mirelo::framework
