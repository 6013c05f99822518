/*
 * Turns the message dialog command's JSON arguments into a MessageDialogArgs, or into an error
 * text. check_args tests them against the specs first; the words allowed for kind and buttons are
 * compared afterwards.
 */
#include "platform/framework/message_dialog.h"

namespace mirelo::framework {

std::vector<ArgSpec> message_dialog_arg_specs() {
  return {
      {"message", ArgType::Text, true},        {"title", ArgType::TextOrNull, false},
      {"kind", ArgType::TextOrNull, false},    {"buttons", ArgType::TextOrNull, false},
      {"okLabel", ArgType::TextOrNull, false}, {"cancelLabel", ArgType::TextOrNull, false},
  };
}

namespace {

// A missing key and a null both give nullopt, so the caller's default applies to either.
std::optional<std::string> optional_text(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::variant<MessageDialogArgs, std::string> read_message_dialog_args(const Json& args) {
  CommandSpec spec{kMessageDialogCommand, message_dialog_arg_specs(), AtOnceBody{}};
  if (std::string problem = check_args(spec, args); !problem.empty()) return problem;
  MessageDialogArgs out;
  // Read without looking for the key, so check_args has to come first.
  out.message = args["message"].get<std::string>();
  out.title = optional_text(args, "title");
  out.ok_label = optional_text(args, "okLabel");
  out.cancel_label = optional_text(args, "cancelLabel");
  // An absent kind means "info", but an unknown one is refused, not replaced by the default.
  std::string kind = optional_text(args, "kind").value_or("info");
  if (kind == "info") {
    out.kind = MessageDialogArgs::Kind::Info;
  } else if (kind == "warning") {
    out.kind = MessageDialogArgs::Kind::Warning;
  } else if (kind == "error") {
    out.kind = MessageDialogArgs::Kind::Error;
  } else {
    return invalid_args(kMessageDialogCommand, "unknown kind " + kind);
  }
  std::string buttons = optional_text(args, "buttons").value_or("ok");
  if (buttons == "ok") {
    out.ok_cancel = false;
  } else if (buttons == "okCancel") {
    out.ok_cancel = true;
  } else {
    return invalid_args(kMessageDialogCommand, "unknown buttons " + buttons);
  }
  return out;
}

// "a_b" becomes "a__b". Going byte by byte is fine for UTF-8, where no multi-byte character
// contains an underscore byte.
std::string plain_button_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

}  // namespace mirelo::framework
