/*
 * Turns a raw command message into a call of a registered command body, and the response into text
 * for the page. read_message bounds the depth, parses the text and takes out its parts;
 * handle_bulk also puts the separate body among the arguments; both entry points end in invoke,
 * which resolves the name, checks the arguments and runs the body. A refusal on the way is
 * answered through the reply and ends the call, so a caller that gets no message back must not
 * reply again. The tables and granted names are set at construction and only read afterwards.
 */
#include "platform/framework/commands.h"

#include <exception>
#include <stdexcept>

#include "platform/common/json_text.h"
#include "platform/common/utf8.h"

namespace mirelo::framework {

// The raw text 3 in JsonText form gives {"ok":true,"value":3}, while in Text form it is quoted as
// "3". A failure carries its error whatever the form says.
std::string encode_reply(const Response& response) {
  if (response.ok && response.form == ValueForm::JsonText) {
    // Already the value's JSON text: only the envelope is written around it.
    return R"({"ok":true,"value":)" + response.raw + "}";
  }
  Json reply = Json::object();
  reply["ok"] = response.ok;
  if (!response.ok) {
    reply["error"] = response.error;
  } else if (response.form == ValueForm::Text) {
    reply["value"] = response.raw;
  } else {
    reply["value"] = response.value;
  }
  // Strict dumping throws on bytes that are not UTF-8; with replace they become U+FFFD and the
  // answer still goes out.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The label tells the receiver how to read the body. Text and JSON text travel bare, which spares
// a large text the escaping; failures and plain values still need the envelope. The response is
// taken by value so that its raw text can be moved out.
BulkReply encode_bulk_reply(Response response) {
  if (response.ok && response.form == ValueForm::Text) return BulkReply{"text", std::move(response.raw)};
  if (response.ok && response.form == ValueForm::JsonText) return BulkReply{"json", std::move(response.raw)};
  return BulkReply{"envelope", encode_reply(response)};
}

void CommandTable::add(CommandSpec spec) {
  // Copied first, because spec is moved from before the error message needs the name.
  std::string name = spec.name;
  if (!commands_.emplace(name, std::move(spec)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

// The pointer aims into a map node, so adding further commands leaves it valid; it must not
// outlive the table.
const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, spec] : commands_) out.push_back(name);
  return out;
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string invalid_args(std::string_view name, std::string_view detail) {
  return "invalid args for command " + std::string(name) + ": " + std::string(detail);
}

namespace {

const char* expected_name(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Number:
      return "a number";
    case ArgType::List:
      return "an array";
    case ArgType::Object:
      return "an object";
    case ArgType::TextOrNull:
      return "a string or null";
    case ArgType::Any:
      return "a value";
  }
  return "a value";
}

bool fits(ArgType type, const Json& value) {
  switch (type) {
    case ArgType::Text:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      // Integers and fractions both fit, and no range is checked here.
      return value.is_number();
    case ArgType::List:
      return value.is_array();
    case ArgType::Object:
      return value.is_object();
    case ArgType::TextOrNull:
      return value.is_string() || value.is_null();
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::string check_args(const CommandSpec& spec, const Json& args) {
  if (!args.is_object()) {
    return invalid_args(spec.name, std::string("expected an object of arguments, found ") + args.type_name());
  }
  for (const ArgSpec& arg : spec.args) {
    auto it = args.find(arg.key);
    // A null stands for an absent value unless null is itself allowed.
    bool absent = it == args.end() || (it->is_null() && arg.type != ArgType::TextOrNull);
    // A null for an optional key skips the type check and stays in args, so a body may find either
    // null or no key at all.
    if (absent) {
      if (arg.required) return invalid_args(spec.name, "missing required key " + arg.key);
      continue;
    }
    if (!fits(arg.type, *it)) {
      return invalid_args(spec.name, "invalid type for key " + arg.key + ": expected " +
                                         expected_name(arg.type) + ", found " + it->type_name());
    }
  }
  return {};
}

Invoker::Invoker(CommandTable app, CommandTable framework, std::set<std::string, std::less<>> granted)
    : app_(std::move(app)), framework_(std::move(framework)), granted_(std::move(granted)) {}

const CommandSpec* Invoker::resolve(std::string_view name) const {
  // The application's table comes first: its command wins over a framework command of the same
  // name and needs no grant.
  if (const CommandSpec* spec = app_.find(name)) return spec;
  // A framework command the capability does not grant is indistinguishable from an unknown one.
  if (granted_.contains(name)) return framework_.find(name);
  return nullptr;
}

void Invoker::invoke(std::string_view name, Json args, const ReplyFn& reply) const {
  const CommandSpec* spec = resolve(name);
  if (spec == nullptr) {
    reply(Response::failure(command_not_found(name)));
    return;
  }
  if (std::string problem = check_args(*spec, args); !problem.empty()) {
    reply(Response::failure(problem));
    return;
  }
  // A body that throws must not take the process down with it; its text becomes the answer.
  if (const auto* at_once = std::get_if<AtOnceBody>(&spec->body)) {
    Response response;
    try {
      response = (*at_once)(args);
    } catch (const std::exception& e) {
      response = Response::failure(e.what());
    }
    // Called outside the try, so an exception from the reply itself is not taken for a failure of
    // the body and answered a second time.
    reply(std::move(response));
    return;
  }
  const auto& async = std::get<AsyncBody>(spec->body);
  try {
    // The body gets its own copy of the reply and may keep it after this call returns. The catch
    // covers only what is thrown before then; work handed to another thread has to report its own
    // failures.
    async(std::move(args), reply);
  } catch (const std::exception& e) {
    reply(Response::failure(e.what()));
  }
}

namespace {

// The "cmd" of a message too deep to parse whole: every array or object below the top level is
// skipped by the parser's callback (the parser itself keeps its own stack, it does not recurse),
// so nothing of the nesting is ever built.
std::optional<std::string> shallow_command_name(std::string_view text) {
  const Json::parser_callback_t top_level_only = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // In {"cmd":"a","args":[[1]]} the outer object opens at depth 0 and is kept; the array under
    // args opens at depth 1 and is dropped, which leaves cmd readable.
    return !(opens && depth > 0);
  };
  // The parser rejects a lone surrogate escape, hence the repair first. The final false makes a
  // syntax error a discarded value instead of an exception.
  Json shallow = Json::parse(platform::repair_lone_surrogate_escapes(text), top_level_only, false);
  if (shallow.is_discarded() || !shallow.is_object()) return std::nullopt;
  auto cmd = shallow.find("cmd");
  if (cmd == shallow.end() || !cmd->is_string()) return std::nullopt;
  return cmd->get<std::string>();
}

}  // namespace

// Removes one layer of quoting: the literal "{\"cmd\":\"a\"}" gives the text {"cmd":"a"}, which is
// still unparsed.
std::optional<std::string> message_text_from_json(std::string_view json_literal) {
  Json parsed = platform::parse_outside_json<Json>(json_literal);
  if (parsed.is_discarded() || !parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

std::optional<Invoker::Message> Invoker::read_message(std::string_view raw, const ReplyFn& reply) const {
  // Bytes that are not UTF-8 (a lone surrogate written out by a careless encoder) cost the
  // field they sit in a U+FFFD each, never the whole command.
  std::string repaired;
  if (!platform::is_valid_utf8(raw)) repaired = platform::repair_utf8(raw);
  const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
  // Even a refused message has its name looked up, so that an unknown or ungranted command gets
  // the same "not found" as it would with shallow arguments.
  if (!platform::json_depth_within(text)) {
    std::optional<std::string> name = shallow_command_name(text);
    if (!name) {
      reply(Response::failure("invalid command message"));
    } else if (resolve(*name) == nullptr) {
      reply(Response::failure(command_not_found(*name)));
    } else {
      reply(Response::failure(invalid_args(
          *name, "arguments nest deeper than " + std::to_string(platform::kMaxJsonDepth) + " levels")));
    }
    return std::nullopt;
  }
  Json message = platform::parse_outside_json<Json>(text);
  // contains has to come before the indexing, since operator[] on a non-const object inserts a
  // null for a missing key.
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    reply(Response::failure("invalid command message"));
    return std::nullopt;
  }
  Message out{message["cmd"].get<std::string>(), Json::object(), std::nullopt};
  // Absent or null args become an empty object, so a command without required arguments can be
  // called by cmd alone. A value of another type passes here and is refused by check_args.
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) out.args = std::move(*it);
  if (auto it = message.find("bulk"); it != message.end() && !it->is_null()) {
    if (!it->is_string()) {
      reply(Response::failure("invalid command message"));
      return std::nullopt;
    }
    out.bulk = it->get<std::string>();
  }
  return out;
}

void Invoker::handle_message(std::string_view raw, const ReplyFn& reply) const {
  std::optional<Message> message = read_message(raw, reply);
  if (!message) return;
  // A bulk key in an ordinary message has had its type checked but has no further effect.
  invoke(message->name, std::move(message->args), reply);
}

void Invoker::handle_bulk(std::string_view envelope, std::string body, const ReplyFn& reply) const {
  std::optional<Message> message = read_message(envelope, reply);
  if (!message) return;
  if (message->bulk) {
    const CommandSpec* spec = resolve(message->name);
    if (spec == nullptr) {
      reply(Response::failure(command_not_found(message->name)));
      return;
    }
    // The empty case is tested on its own because an empty key in the envelope would otherwise
    // equal the empty name of a command that takes no bulk argument.
    if (spec->bulk.empty() || spec->bulk != *message->bulk) {
      reply(Response::failure(invalid_args(message->name, "no bulk argument " + *message->bulk)));
      return;
    }
    // Arguments that are no object are refused by the argument check below.
    if (message->args.is_object()) {
      if (message->args.contains(*message->bulk)) {
        reply(Response::failure(invalid_args(message->name, "the bulk argument came twice")));
        return;
      }
      // With args {"id":1} and the bulk key "text", the command sees {"id":1,"text":body}. The
      // body skips the JSON parser but still goes through check_args as a string.
      message->args[*message->bulk] = std::move(body);
    }
  }
  invoke(message->name, std::move(message->args), reply);
}

}  // namespace mirelo::framework
