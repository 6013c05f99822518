// The menu bar in both languages, its model for the toolkit, and the handler of every click.

#include "src/menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/common/glib_ptr.h"
#include "src/lang.h"

namespace mirelo {
namespace {

using framework::MenuItem;
using framework::MenuRole;

// Every row of the bar as "submenu / title [id] {accelerator}", separators as "submenu / -".
std::vector<std::string> rows(const framework::MenuBar& bar) {
  std::vector<std::string> out;
  for (const framework::Submenu& submenu : bar) {
    for (const MenuItem& item : submenu.items) {
      std::string row = submenu.title + " / ";
      // A separator is reduced to "-" before the title, id and accelerator are looked at.
      if (item.kind == MenuItem::Kind::Separator) {
        out.push_back(row + "-");
        continue;
      }
      row += item.title;
      // Only custom items show an id, so the brackets in the expected rows also tell which kind of
      // item was built: Quit is custom, Close Window is standard.
      if (item.kind == MenuItem::Kind::Custom) row += " [" + item.id + "]";
      // A custom item carries its own shortcut text, which needs translating; a standard item gets
      // its shortcut from its role.
      const std::string accel = item.kind == MenuItem::Kind::Custom
                                    ? framework::gtk_accelerator(item.accelerator)
                                    : framework::standard_accelerator(item.role);
      if (!accel.empty()) row += " {" + accel + "}";
      out.push_back(row);
    }
  }
  return out;
}

TEST(AppMenu, EveryItemInEachLanguageWithItsIdAndShortcut) {
  // An underscore marks the letter used for keyboard access. In Chinese only the submenu titles
  // have one, added in brackets as in "文件(_F)". Redo shows <Shift> before <Control> because its
  // text comes from the role, while a translated shortcut keeps the order it was written in.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"en",
       {"_File / _New Reminder [new] {<Control>n}",
        "_File / -",
        "_File / _Import from Backup File… [import]",
        "_File / -",
        "_File / _Close Window {<Control>w}",
        "_File / _Quit Mirelo [quit] {<Control>q}",
        "_Edit / _Undo {<Control>z}",
        "_Edit / _Redo {<Shift><Control>z}",
        "_Edit / -",
        "_Edit / Cu_t {<Control>x}",
        "_Edit / _Copy {<Control>c}",
        "_Edit / _Paste {<Control>v}",
        "_Edit / Select _All {<Control>a}",
        "_Edit / -",
        "_Edit / _Settings… [settings] {<Control>comma}",
        "_Window / Mi_nimize",
        "_Window / Ma_ximize",
        "_Help / Check for _Updates… [check-update]",
        "_Help / -",
        "_Help / _About Mirelo"}},
      {"zh",
       {"文件(_F) / 新建提醒 [new] {<Control>n}",
        "文件(_F) / -",
        "文件(_F) / 从备份文件导入… [import]",
        "文件(_F) / -",
        "文件(_F) / 关闭窗口 {<Control>w}",
        "文件(_F) / 退出 Mirelo [quit] {<Control>q}",
        "编辑(_E) / 撤销 {<Control>z}",
        "编辑(_E) / 重做 {<Shift><Control>z}",
        "编辑(_E) / -",
        "编辑(_E) / 剪切 {<Control>x}",
        "编辑(_E) / 拷贝 {<Control>c}",
        "编辑(_E) / 粘贴 {<Control>v}",
        "编辑(_E) / 全选 {<Control>a}",
        "编辑(_E) / -",
        "编辑(_E) / 设置… [settings] {<Control>comma}",
        "窗口(_W) / 最小化",
        "窗口(_W) / 最大化",
        "帮助(_H) / 检查更新… [check-update]",
        "帮助(_H) / -",
        "帮助(_H) / 关于 Mirelo"}},
  };
  for (const auto& [language, want] : expected) {
    // The pin has to come before app_menu, which picks the titles while it builds the bar.
    lang::pin_language_for_tests(language);
    const framework::MenuBar bar = menu::app_menu();
    EXPECT_EQ(rows(bar), want) << language;
    // An empty string is the checker's way of saying that the bar is valid.
    EXPECT_EQ(framework::check_menu_bar(bar), "") << language;
  }
}

TEST(AppMenu, TheModelBindsCustomItemsToTheMenuActionWithTheirIdAndSeparatesSections) {
  lang::pin_language_for_tests("en");
  platform::GObjectPtr<GMenu> model = framework::menu_model(menu::app_menu());
  // The four items at the top level are the submenus File, Edit, Window and Help.
  ASSERT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(model.get())), 4);
  // File: three sections (New | Import | Close, Quit).
  platform::GObjectPtr<GMenuModel> file(
      g_menu_model_get_item_link(G_MENU_MODEL(model.get()), 0, G_MENU_LINK_SUBMENU));
  // Separators do not become items: the two in the File menu split it into three linked sections,
  // so the counts here are of sections and not of rows.
  ASSERT_EQ(g_menu_model_get_n_items(file.get()), 3);
  platform::GObjectPtr<GMenuModel> last(g_menu_model_get_item_link(file.get(), 2, G_MENU_LINK_SECTION));
  ASSERT_EQ(g_menu_model_get_n_items(last.get()), 2);
  // Custom items share the one action app.menu and are told apart by their target, which is the
  // item's id. A standard item has an action of its own and needs no target.
  struct Want {
    int index;
    const char* label;
    const char* action;
    const char* target;  // nullptr: none
    const char* accel;
  } wants[] = {{0, "_Close Window", "app.close-window", nullptr, "<Control>w"},
               {1, "_Quit Mirelo", "app.menu", "quit", "<Control>q"}};
  for (const Want& w : wants) {
    // These start as null so that the owners below hold either a string or nothing when a lookup
    // fails.
    gchar* label = nullptr;
    gchar* action = nullptr;
    gchar* accel = nullptr;
    EXPECT_TRUE(g_menu_model_get_item_attribute(last.get(), w.index, G_MENU_ATTRIBUTE_LABEL, "s", &label));
    EXPECT_TRUE(g_menu_model_get_item_attribute(last.get(), w.index, G_MENU_ATTRIBUTE_ACTION, "s", &action));
    EXPECT_TRUE(g_menu_model_get_item_attribute(last.get(), w.index, "accel", "s", &accel));
    // The "s" format hands out newly allocated strings, so each must be freed; wrapping them
    // before the comparisons covers that.
    platform::GCharPtr l(label), a(action), k(accel);
    EXPECT_STREQ(l.get(), w.label);
    EXPECT_STREQ(a.get(), w.action);
    EXPECT_STREQ(k.get(), w.accel);
    // Gives null when the attribute is absent or is not a string, and otherwise a reference that
    // the wrapper releases.
    platform::VariantPtr target(g_menu_model_get_item_attribute_value(
        last.get(), w.index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING));
    if (w.target == nullptr) {
      EXPECT_FALSE(target) << w.label;
    } else {
      ASSERT_TRUE(target) << w.label;
      EXPECT_STREQ(g_variant_get_string(target.get(), nullptr), w.target);
    }
  }
}

// The last part must be exactly one key: a letter becomes lower case, "," becomes comma, and the
// plus key is spelled Plus because "+" separates the parts. An unknown modifier, two letters, or
// no key at all gives an empty text.
TEST(MenuShortcuts, TextsBecomeToolkitAcceleratorsOrNothing) {
  struct Case {
    const char* text;
    const char* gtk;
  } cases[] = {
      {"CmdOrCtrl+N", "<Control>n"},
      {"CmdOrCtrl+,", "<Control>comma"},
      {"CmdOrCtrl+Shift+Z", "<Control><Shift>z"},
      {"Alt+F4", "<Alt>F4"},
      {"CmdOrCtrl+Plus", "<Control>plus"},
      {"CmdOrCtrl+", ""},
      {"Hyper+N", ""},
      {"CmdOrCtrl+NN", ""},
      {"", ""},
      {"CmdOrCtrl+Shift", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(framework::gtk_accelerator(c.text), c.gtk) << c.text;
}

// Each bar breaks one rule, and the message names the item or submenu at fault. Ids must be unique
// across the whole bar and not just within a submenu, since the id is all that a click passes on.
TEST(MenuShortcuts, ABarThatCannotBeBuiltIsRefusedWhole) {
  struct Case {
    const char* name;
    framework::MenuBar bar;
    const char* error;
  } cases[] = {
      {"id twice",
       {framework::Submenu{"A", {MenuItem::custom("x", "One")}},
        framework::Submenu{"B", {MenuItem::custom("x", "Two")}}},
       "menu error: the id x is used twice"},
      {"no id",
       {framework::Submenu{"A", {MenuItem::custom("", "One")}}},
       "menu error: the item One has no id"},
      {"bad shortcut",
       {framework::Submenu{"A", {MenuItem::custom("x", "One", "Cmd+")}}},
       "menu error: the shortcut Cmd+ of x is not valid"},
      {"no title",
       {framework::Submenu{"A", {MenuItem::standard(MenuRole::Copy, "")}}},
       "menu error: an item of A has no title"},
      {"menu without title", {framework::Submenu{"", {}}}, "menu error: a submenu has no title"},
  };
  for (const Case& c : cases) EXPECT_EQ(framework::check_menu_bar(c.bar), c.error) << c.name;
}

// Stands in for the application and notes each request in one list, so that the order of different
// calls can be checked as well as their number.
class Recorder final : public menu::Target {
 public:
  void show_main() override { calls.emplace_back("show"); }
  void emit_menu(const std::string& id) override { calls.push_back("emit " + id); }
  void exit(int status) override { calls.push_back("exit " + std::to_string(status)); }
  std::vector<std::string> calls;
};

// The window is shown before the page is told. Ids are matched exactly: "New" does nothing, and
// "tray-item" needs a numbered ending, as in tray-item-12, to show the window. Ids that are not
// known leave the list empty.
TEST(MenuEvents, EachIdQuitsShowsOrShowsThenTellsThePage) {
  struct Case {
    const char* id;
    std::vector<std::string> calls;
  } cases[] = {
      {"quit", {"exit 0"}},
      {"tray-quit", {"exit 0"}},
      {"tray-open", {"show"}},
      {"tray-item-0", {"show"}},
      {"tray-item-12", {"show"}},
      {"new", {"show", "emit new"}},
      {"import", {"show", "emit import"}},
      {"settings", {"show", "emit settings"}},
      {"check-update", {"show", "emit check-update"}},
      {"tray-header", {}},
      {"tray-item", {}},
      {"New", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so calls from one id cannot be counted for the next.
    Recorder recorder;
    menu::on_menu_event(recorder, c.id);
    EXPECT_EQ(recorder.calls, c.calls) << c.id;
  }
}

}  // namespace
}  // namespace mirelo
