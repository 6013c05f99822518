/*
 * Moves a file aside by renaming it within its own directory, and logs either outcome.
 */
#include "set_aside.h"

#include <glib.h>

#include <system_error>

#include "platform/common/log.h"

namespace mirelo::notify {

std::optional<std::filesystem::path> set_aside(const std::filesystem::path& dir, const std::string& name,
                                               const std::string& why) {
  const auto from = dir / name;
  // The clock counts microseconds, so 1700000000123456 gives the suffix 1700000000123.
  const auto to = dir / (name + ".unreadable-" + std::to_string(g_get_real_time() / 1000));
  std::error_code ec;
  // With the error_code a failure is reported in `ec` rather than thrown.
  std::filesystem::rename(from, to, ec);
  if (ec) {
    platform::log_line("notif", name + " " + why + " and could not be set aside: " + ec.message());
    return std::nullopt;
  }
  platform::log_line("notif", name + " " + why + "; set aside as " + to.filename().string());
  return to;
}

}  // namespace mirelo::notify
