/*
 * Shows the process's tray icon and keeps its menu, label and title in step with what the web side
 * sends. install builds the click handlers and passes them to install_on, which creates the icon
 * with a loading header. After that, cmd_tray_update checks a whole payload with read_payload
 * before it touches anything, then builds a fresh menu from it. These functions and shutdown share
 * one pointer, and null means there is no icon, so an update before install or after shutdown is
 * answered with an error.
 */
#include "src/tray.h"

#include <gio/gio.h>

#include <cmath>
#include <memory>

#include "platform/common/identity.h"
#include "platform/common/log.h"
#include "platform/framework/app.h"
#include "platform/framework/commands.h"
#include "platform/notify/layout.h"
#include "platform/tray/status_item.h"
#include "src/lang.h"

namespace mirelo::tray_host {

namespace {

// The one tray icon of the process, made and used on the main thread only.
std::unique_ptr<tray::StatusItem> icon;

std::string invalid(const std::string& detail) { return framework::invalid_args("tray_update", detail); }

// Where hosts find the symbolic icon: the installed prefix's icon theme, when there is one.
std::string icon_theme_path() {
  // The theme folder sits beside the resources folder: resources in /usr/share/mirelo give
  // /usr/share/icons. Outside a packaged layout the path stays empty.
  const notify::Layout layout = notify::current_layout();
  if (!layout.packaged) return {};
  return (layout.resources.parent_path() / "icons").string();
}

}  // namespace

std::variant<TrayPayload, std::string> read_payload(const Json& payload) {
  if (!payload.is_object()) return invalid("payload must be an object");
  const auto count = payload.find("count");
  const auto items = payload.find("items");
  if (count == payload.end()) return invalid("payload.count is missing");
  if (items == payload.end()) return invalid("payload.items is missing");
  TrayPayload out;
  // This test must come first, because the JSON library also counts unsigned values as integers.
  // Read as a signed value, 18446744073709551615 would turn into -1 and be reported as negative.
  if (count->is_number_unsigned()) {
    const auto n = count->get<std::uint64_t>();
    if (n > UINT32_MAX) return invalid("payload.count is above 4294967295");
    out.count = static_cast<std::uint32_t>(n);
  } else if (count->is_number_integer()) {
    const auto n = count->get<std::int64_t>();
    if (n < 0) return invalid("payload.count is negative");
    if (n > UINT32_MAX) return invalid("payload.count is above 4294967295");
    out.count = static_cast<std::uint32_t>(n);
  } else if (count->is_number_float()) {
    // Script numbers arrive as floats when written with a fraction or an exponent.
    const double d = count->get<double>();
    // The checks come before the cast because converting a NaN or an out-of-range double to an
    // integer is undefined. 3.0 and 1e2 pass as 3 and 100, while 2.5 is refused.
    if (!std::isfinite(d) || d != std::floor(d)) return invalid("payload.count is not a whole number");
    if (d < 0) return invalid("payload.count is negative");
    if (d > UINT32_MAX) return invalid("payload.count is above 4294967295");
    out.count = static_cast<std::uint32_t>(d);
  } else {
    return invalid("payload.count must be a number");
  }
  if (!items->is_array()) return invalid("payload.items must be a list");
  // Checked before the copy loop, so an overlong list is refused before a line is copied. 64 lines
  // pass, 65 do not.
  if (items->size() > kMaxLines) {
    return invalid("payload.items has more than " + std::to_string(kMaxLines) + " lines");
  }
  for (const auto& line : *items) {
    // One line of another type refuses the whole payload; the lines copied so far are dropped with
    // the local result.
    if (!line.is_string()) return invalid("payload.items must hold texts");
    out.items.push_back(line.get<std::string>());
  }
  return out;
}

std::string header_text(std::uint32_t count) {
  // Zero and one have wordings of their own, so the plural form below is reached from 2 up.
  if (count == 0) return lang::tr("今天没有待办了", "All done for today");
  const std::string n = std::to_string(count);
  if (count == 1) return lang::tr("今天还剩 1 件", "1 task left today");
  return lang::tr("今天还剩 " + n + " 件", n + " tasks left today");
}

tray::Menu tray_menu(const std::string& header, const std::vector<std::string>& items) {
  tray::Menu menu;
  menu.push_back(tray::action("tray-header", header, false));
  if (!items.empty()) {
    menu.push_back(tray::separator());
    // The id holds the position in this menu, from tray-item-0 up, not the identity of a task.
    // After the next update the same id can stand for another line.
    for (std::size_t i = 0; i < items.size(); ++i) {
      menu.push_back(tray::action("tray-item-" + std::to_string(i), items[i]));
    }
  }
  menu.push_back(tray::separator());
  menu.push_back(tray::action("tray-open", lang::tr("打开 Mirelo", "Open Mirelo")));
  menu.push_back(tray::action("tray-quit", lang::tr("退出 Mirelo", "Quit Mirelo")));
  return menu;
}

// Returns an empty text on success. A failed create leaves the shared pointer null, even if an
// icon was there before.
std::string install_on(GDBusConnection* bus, tray::StatusItemEvents events) {
  tray::StatusItemOptions options;
  options.id = kTrayId;
  options.tooltip = platform::kProductName;
  options.icon_name = std::string(platform::kIdentifier) + "-tray-symbolic";
  options.icon_theme_path = icon_theme_path();
  std::string error;
  icon = tray::StatusItem::create(bus, std::move(options), std::move(events), &error);
  if (!icon) return error;
  const std::string header = lang::tr("正在载入…", "Loading…");
  // With no lines the menu is the header, a separator, open and quit, so the window can be opened
  // and the program quit before the first update arrives.
  icon->set_menu(tray_menu(header, {}));
  icon->set_title(header);
  return {};
}

std::string install(framework::App& app) {
  GApplication* application = g_application_get_default();
  GDBusConnection* bus = application != nullptr ? g_application_get_dbus_connection(application) : nullptr;
  if (bus == nullptr) {
    // Without a session bus no desktop can show an icon; the window works as before and
    // `tray_update` answers that there is no icon.
    platform::log_line("tray", "no session bus: the tray icon is left out");
    return {};
  }
  // The handlers hold the app by reference, so it must outlive every click they can still receive.
  tray::StatusItemEvents events;
  // The one menu event handler of the application answers the tray's clicks too.
  events.menu_clicked = [&app](const std::string& id) { app.menu_event(id); };
  events.activated = [&app] { app.show_main(); };
  return install_on(bus, std::move(events));
}

void shutdown() { icon.reset(); }

Answer cmd_tray_update(const Json& args) {
  // The payload is read before the icon is looked at, so a bad payload gets its argument error
  // even when there is no icon. A missing payload key makes at() throw.
  auto read = read_payload(args.at("payload"));
  if (const auto* error = std::get_if<std::string>(&read)) return Answer::error(*error);
  const auto& payload = std::get<TrayPayload>(read);
  if (!icon) return Answer::error(lang::tr("托盘图标不存在", "Tray icon not found"));
  const std::string header = header_text(payload.count);
  icon->set_menu(tray_menu(header, payload.items));
  // A count of 0 clears the label instead of showing "0"; a count of 3 shows "3".
  icon->set_label(payload.count > 0 ? std::to_string(payload.count) : std::string());
  icon->set_title(header);
  return Answer::null();
}

}  // namespace mirelo::tray_host
