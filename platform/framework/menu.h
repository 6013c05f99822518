#pragma once
// The application's menu bar as plain data, and how it becomes a GMenu model: custom items
// activate the one parametrised action "app.menu" with their id, standard items the toolkit's
// own actions of the main window and its view.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/common/glib_ptr.h"

namespace mirelo::framework {

// The standard items this platform has an action for.
enum class MenuRole { About, CloseWindow, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize };

struct MenuItem {
  enum class Kind { Custom, Standard, Separator };
  Kind kind = Kind::Separator;
  // Titles mark their mnemonic with "_" ("__" is a plain underscore).
  std::string title;
  std::string id;           // Custom: what the menu event handler receives
  std::string accelerator;  // Custom: "CmdOrCtrl+N" style, empty for none
  MenuRole role = MenuRole::About;

  static MenuItem custom(std::string id, std::string title, std::string accelerator = {});
  static MenuItem standard(MenuRole role, std::string title);
  static MenuItem separator();
};

// One menu of the bar; menus hold items only, never further menus.
struct Submenu {
  std::string title;  // with its mnemonic, as item titles
  std::vector<MenuItem> items;
};

// The menus of the bar, in order.
using MenuBar = std::vector<Submenu>;

inline constexpr const char* kMenuAction = "menu";

// "CmdOrCtrl+Shift+N" -> "<Control><Shift>n"; "CmdOrCtrl+," -> "<Control>comma". Empty when the
// text names no key this toolkit knows or a modifier it does not.
std::string gtk_accelerator(const std::string& accelerator);

// The toolkit's own shortcut of a standard item, empty for none.
std::string standard_accelerator(MenuRole role);
// The action ("app.<name>") a standard item activates.
std::string standard_action(MenuRole role);

// Empty when every item can be built: titles, unique non-empty ids, accelerators that parse.
// Otherwise the menu error.
std::string check_menu_bar(const MenuBar& bar);

// The model of a checked bar; sections stand for the separators.
platform::GObjectPtr<GMenu> menu_model(const MenuBar& bar);

}  // namespace mirelo::framework
