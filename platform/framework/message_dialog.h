#pragma once
// The message dialog plug-in's arguments, read and checked without a window.

#include <optional>
#include <string>
#include <variant>

#include "platform/framework/commands.h"

namespace mirelo::framework {

inline constexpr const char* kMessageDialogCommand = "plugin:dialog|message";
inline constexpr const char* kAppVersionCommand = "plugin:app|version";
// Moving the window by a drag region of the page, and maximising it from there.
inline constexpr const char* kStartDraggingCommand = "plugin:window|start_dragging";
inline constexpr const char* kToggleMaximizeCommand = "plugin:window|toggle_maximize";

struct MessageDialogArgs {
  enum class Kind { Info, Warning, Error };
  std::string message;
  std::optional<std::string> title;
  Kind kind = Kind::Info;
  bool ok_cancel = false;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

std::vector<ArgSpec> message_dialog_arg_specs();

// The arguments, or the framework's argument error for a value outside the allowed ones.
std::variant<MessageDialogArgs, std::string> read_message_dialog_args(const Json& args);

// A button label as GTK shows it: underscores doubled so they never turn into mnemonics.
std::string plain_button_label(const std::string& label);

#ifdef MIRELO_TEST_HOOKS
// Test builds only: from now on every message dialog is answered at once with `answer` (true:
// OK) and recorded instead of shown; nullopt shows them again.
void script_message_dialogs(std::optional<bool> answer);
// The dialogs answered by the script since the last call, oldest first, each as
// {"message", "title", "kind"}.
Json take_scripted_dialogs();
#endif

}  // namespace mirelo::framework
