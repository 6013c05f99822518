#include "src/menu.h"

#include <string_view>

#include "src/lang.h"

namespace mirelo::menu {

using framework::MenuItem;
using framework::MenuRole;

framework::MenuBar app_menu() {
  // Submenus follow the desktop's habit: no menu named after the application, its items spread
  // over File, Edit and Help. English titles carry their mnemonic inside the word; Chinese ones
  // keep their text and add the letter after it, as Chinese desktops write it.
  return {
      framework::Submenu{
          lang::tr("文件(_F)", "_File"),
          {
              MenuItem::custom("new", lang::tr("新建提醒", "_New Reminder"), "CmdOrCtrl+N"),
              MenuItem::separator(),
              MenuItem::custom("import", lang::tr("从备份文件导入…", "_Import from Backup File…")),
              MenuItem::separator(),
              MenuItem::standard(MenuRole::CloseWindow, lang::tr("关闭窗口", "_Close Window")),
              MenuItem::custom("quit", lang::tr("退出 Mirelo", "_Quit Mirelo"), "CmdOrCtrl+Q"),
          }},
      framework::Submenu{lang::tr("编辑(_E)", "_Edit"),
                         {
                             MenuItem::standard(MenuRole::Undo, lang::tr("撤销", "_Undo")),
                             MenuItem::standard(MenuRole::Redo, lang::tr("重做", "_Redo")),
                             MenuItem::separator(),
                             MenuItem::standard(MenuRole::Cut, lang::tr("剪切", "Cu_t")),
                             MenuItem::standard(MenuRole::Copy, lang::tr("拷贝", "_Copy")),
                             MenuItem::standard(MenuRole::Paste, lang::tr("粘贴", "_Paste")),
                             MenuItem::standard(MenuRole::SelectAll, lang::tr("全选", "Select _All")),
                             MenuItem::separator(),
                             MenuItem::custom("settings", lang::tr("设置…", "_Settings…"), "CmdOrCtrl+,"),
                         }},
      framework::Submenu{lang::tr("窗口(_W)", "_Window"),
                         {
                             MenuItem::standard(MenuRole::Minimize, lang::tr("最小化", "Mi_nimize")),
                             MenuItem::standard(MenuRole::Maximize, lang::tr("最大化", "Ma_ximize")),
                         }},
      framework::Submenu{lang::tr("帮助(_H)", "_Help"),
                         {
                             MenuItem::custom("check-update", lang::tr("检查更新…", "Check for _Updates…")),
                             MenuItem::separator(),
                             MenuItem::standard(MenuRole::About, lang::tr("关于 Mirelo", "_About Mirelo")),
                         }},
  };
}

void on_menu_event(Target& target, const std::string& id) {
  if (id == "quit" || id == "tray-quit") {
    target.exit(0);
  } else if (id == "tray-open" || std::string_view(id).starts_with("tray-item-")) {
    target.show_main();
  } else if (id == "new" || id == "import" || id == "settings" || id == "check-update") {
    // The window comes forward first, so the page acts on "new" and "settings" where it is seen.
    target.show_main();
    target.emit_menu(id);
  }
}

}  // namespace mirelo::menu
