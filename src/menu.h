#pragma once
// The application menu bar, built once in the UI language, and the one handler of every menu
// item's click (the tray's lines included).

#include <string>

#include "platform/framework/menu.h"

namespace mirelo::menu {

// The bar in the UI language: File, Edit, Window and Help, with mnemonics and Ctrl shortcuts.
framework::MenuBar app_menu();

// What the handler does with the application.
class Target {
 public:
  virtual ~Target() = default;
  virtual void show_main() = 0;
  virtual void emit_menu(const std::string& id) = 0;
  virtual void exit(int status) = 0;
};

// Quits, brings the main window forward, or brings it forward and tells the page, by the id.
void on_menu_event(Target& target, const std::string& id);

}  // namespace mirelo::menu
