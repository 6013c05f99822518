#pragma once
// A tray icon on Linux desktops: a StatusNotifierItem with its menu exported over D-Bus in the
// dbusmenu form, which GNOME (AppIndicator extension), KDE, Xfce and most panels show. GLib/GIO
// only. Everything runs on the thread whose main context was the thread default when the item
// was made (the GTK main thread in the application).
//
// The item works without a tray host: it registers with the desktop's watcher whenever one
// appears on the bus, and until then nobody sees it, but its menu and texts are kept.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/tray/menu.h"

namespace mirelo::tray {

struct StatusItemOptions {
  std::string id;               // the item's Id (also names its bus name)
  std::string tooltip;          // the tooltip's title
  std::string icon_name;        // an icon name, looked up in icon_theme_path first
  std::string icon_theme_path;  // a folder laid out as an icon theme; may be empty
};

struct StatusItemEvents {
  // A click on an enabled menu item, with its id.
  std::function<void(const std::string& id)> menu_clicked;
  // A middle click on the icon (or a primary click from a host that shows no menus itself).
  std::function<void()> activated;
};

class StatusItem {
 public:
  // Exports the item on `connection` (kept referenced). Answers nothing and sets `error` when
  // the objects cannot be exported.
  static std::unique_ptr<StatusItem> create(GDBusConnection* connection, StatusItemOptions options,
                                            StatusItemEvents events, std::string* error);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Replaces the whole menu; hosts are told its layout changed.
  void set_menu(const Menu& menu);
  // The short text beside the icon (empty: none).
  void set_label(const std::string& label);
  // The item's title, which hosts that show no labels use for the tooltip and the item list.
  void set_title(const std::string& title);

  // The bus name the item is exported under, and whether a watcher has accepted it.
  const std::string& bus_name() const;
  bool registered() const;

  struct Impl;

 private:
  explicit StatusItem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirelo::tray
