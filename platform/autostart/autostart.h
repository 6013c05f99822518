#pragma once
// Opening the application at login: one desktop entry in the user's autostart folder. The state
// is always read back from that file, so a change made by the desktop's own settings (which
// hide an entry rather than remove it) counts as well.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/env.h"

namespace mirelo::platform {

// One argument quoted for an Exec line: the Exec rules first (double quotes around an argument
// holding a reserved character, `"`, `` ` ``, `$` and `\` escaped inside), `%` doubled, then the
// escapes every string value of a desktop file takes (`\` doubled, line breaks as `\n`).
std::string desktop_exec_argument(std::string_view arg);

// The entry that starts `executable` with no arguments.
std::string autostart_entry_text(std::string_view name, std::string_view icon,
                                 const std::filesystem::path& executable);

// True unless the entry's main group says Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostart_entry_enabled(std::string_view text);

// $XDG_CONFIG_HOME/autostart (an absolute value only), else ~/.config/autostart; nullopt when
// neither can be found.
std::optional<std::filesystem::path> autostart_dir(const EnvLookup& env = process_env());

class Autostart {
 public:
  // `file_name` is "<identifier>.desktop".
  Autostart(std::filesystem::path dir, std::string file_name, std::string name, std::string icon,
            std::filesystem::path executable);

  // Each answers an error text for the user, or nullopt on success.
  std::optional<std::string> enable() const;
  std::optional<std::string> disable() const;
  // The state read back from the file; an unreadable file (other than a missing one) is an error.
  bool is_enabled(std::string& error) const;

  std::filesystem::path file() const { return dir_ / file_name_; }

 private:
  std::filesystem::path dir_;
  std::string file_name_;
  std::string name_;
  std::string icon_;
  std::filesystem::path executable_;
};

}  // namespace mirelo::platform
