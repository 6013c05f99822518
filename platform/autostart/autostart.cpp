/*
 * Writes, removes and reads back one desktop entry in an autostart folder. Enabling builds the
 * whole text, with the executable quoted for its Exec line, and hands it to replace_file;
 * disabling unlinks the file. The state is parsed from the file on each query, with no cached
 * flag, so edits made by other programs are seen. Failures come back as texts that begin with the
 * path concerned.
 */
#include "autostart.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/common/private_file.h"

namespace mirelo::platform {

namespace {

// Characters that make an Exec argument need quoting.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// An autostart entry is a few hundred bytes; anything far bigger is not ours to read whole.
constexpr std::uintmax_t kMaxEntryBytes = std::uintmax_t{64} * 1024;

// Works in a single pass over the input, so the backslashes it adds are not escaped again.
std::string string_value_escape(std::string_view in) {
  std::string out;
  for (char c : in) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A carriage return is dropped at the end too, so in a file with CRLF line ends "Hidden=true\r"
// still compares equal to "true" after the split.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string desktop_exec_argument(std::string_view arg) {
  std::string quoted;
  // An empty argument is quoted as well, since unquoted it would disappear from the command line.
  if (arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos) {
    quoted += '"';
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = arg;
  }
  // Percent signs introduce field codes in Exec, so 50% has to become 50%%. The order of the steps
  // matters: /opt/a $b is first quoted as "/opt/a \$b", and the string escape then doubles that
  // backslash, giving "/opt/a \\$b". A reader undoes the two layers in reverse.
  std::string percent;
  for (char c : quoted) {
    percent += c;
    if (c == '%') percent += '%';
  }
  return string_value_escape(percent);
}

std::string autostart_entry_text(std::string_view name, std::string_view icon,
                                 const std::filesystem::path& executable) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + string_value_escape(name) + "\n";
  text += "Exec=" + desktop_exec_argument(executable.string()) + "\n";
  text += "Icon=" + string_value_escape(icon) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

// The flag starts true and can just be cleared: after one disabling line, a later Hidden=false
// does not switch the entry back on.
bool autostart_entry_enabled(std::string_view text) {
  bool in_main = false;
  bool enabled = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the main group, so a Hidden key under an action group has no
      // effect.
      in_main = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return enabled;
}

std::optional<std::filesystem::path> autostart_dir(const EnvLookup& env) {
  if (auto config = env("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute()) {
    return std::filesystem::path(*config) / "autostart";
  }
  if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) {
    return std::filesystem::path(*home) / ".config" / "autostart";
  }
  return std::nullopt;
}

Autostart::Autostart(std::filesystem::path dir, std::string file_name, std::string name, std::string icon,
                     std::filesystem::path executable)
    : dir_(std::move(dir)),
      file_name_(std::move(file_name)),
      name_(std::move(name)),
      icon_(std::move(icon)),
      executable_(std::move(executable)) {}

std::optional<std::string> Autostart::enable() const {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return dir_.string() + ": " + ec.message();
  const auto failure = replace_file(dir_, file_name_, "." + file_name_ + ".tmp",
                                    autostart_entry_text(name_, icon_, executable_));
  if (failure) return file().string() + ": " + failure->error.message();
  return std::nullopt;
}

std::optional<std::string> Autostart::disable() const {
  // A file that is already gone counts as success, so disabling twice is fine.
  if (::unlink(file().c_str()) != 0 && errno != ENOENT) {
    return file().string() + ": " + std::error_code(errno, std::generic_category()).message();
  }
  return std::nullopt;
}

bool Autostart::is_enabled(std::string& error) const {
  std::string text;
  const std::error_code ec = read_file(file(), text, kMaxEntryBytes);
  // A missing file leaves `error` untouched; callers need to pass it in empty to tell "off" from
  // "could not read".
  if (ec == std::errc::no_such_file_or_directory) return false;
  if (ec) {
    error = file().string() + ": " + ec.message();
    return false;
  }
  return autostart_entry_enabled(text);
}

}  // namespace mirelo::platform
