/*
 * Checks a menu bar described as plain data, translates its shortcuts into GTK's accelerator
 * syntax and builds the GMenu model from it. A bar should pass check_menu_bar before it reaches
 * menu_model, which reports no errors and would attach an empty accelerator for a custom shortcut
 * that does not translate. Both use gtk_accelerator, so a shortcut accepted by the check gives the
 * same text when the model is built. Standard items get their action and shortcut from their role
 * instead.
 */
#include "platform/framework/menu.h"

#include <gtk/gtk.h>

#include <set>
#include <string_view>

namespace mirelo::framework {

MenuItem MenuItem::custom(std::string id, std::string title, std::string accelerator) {
  MenuItem item;
  item.kind = Kind::Custom;
  item.id = std::move(id);
  item.title = std::move(title);
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem MenuItem::standard(MenuRole role, std::string title) {
  MenuItem item;
  item.kind = Kind::Standard;
  item.role = role;
  item.title = std::move(title);
  return item;
}

// Relies on a default MenuItem having the kind Separator.
MenuItem MenuItem::separator() { return MenuItem{}; }

namespace {

// Keys whose accelerator text is not their own character.
const struct {
  std::string_view text;
  std::string_view key;
} kKeyNames[] = {{",", "comma"},
                 {".", "period"},
                 {"/", "slash"},
                 {";", "semicolon"},
                 {"=", "equal"},
                 {"-", "minus"},
                 {"\\", "backslash"},
                 {"[", "bracketleft"},
                 {"]", "bracketright"},
                 {"'", "apostrophe"},
                 {"`", "grave"},
                 {"Plus", "plus"},
                 {"Space", "space"},
                 {"Enter", "Return"},
                 {"Esc", "Escape"},
                 {"Tab", "Tab"},
                 {"Backspace", "BackSpace"},
                 {"Delete", "Delete"},
                 {"Up", "Up"},
                 {"Down", "Down"},
                 {"Left", "Left"},
                 {"Right", "Right"}};

// Empty means the part is no modifier. The comparison is case-sensitive, so "ctrl" is refused.
std::string modifier(std::string_view part) {
  if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control") {
    return "<Control>";
  }
  if (part == "Shift") return "<Shift>";
  if (part == "Alt" || part == "Option") return "<Alt>";
  return {};
}

// The table goes first, then single ASCII letters and digits, then function keys. Letters are
// lowercased, so "N" and "n" name the same key and Shift has to be written out.
std::string key_name(std::string_view part) {
  for (const auto& name : kKeyNames) {
    if (part == name.text) return std::string(name.key);
  }
  if (part.size() == 1 && g_ascii_isalnum(part[0]) != FALSE) {
    return {static_cast<char>(g_ascii_tolower(part[0]))};
  }
  // Tests only the shape: "F5" and "F12" pass, but so does "Fx", which the final parse in
  // gtk_accelerator turns away.
  if (part.size() >= 2 && part.size() <= 3 && part[0] == 'F') return std::string(part);
  return {};
}

// GTK reports text it cannot parse by setting the key to 0.
bool parses(const std::string& accel) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accel.c_str(), &key, &mods);
  return key != 0;
}

}  // namespace

// Each pass takes the part before the next "+" as a modifier; the part with no "+" after it is the
// key. "Alt+Shift+F4" adds "<Alt>", then "<Shift>", then "F4", giving "<Alt><Shift>F4".
std::string gtk_accelerator(const std::string& accelerator) {
  std::string out;
  std::string_view rest(accelerator);
  while (!rest.empty()) {
    // "+" as the key itself is written "Plus"; every "+" here separates.
    const std::size_t plus = rest.find('+');
    const std::string_view part = rest.substr(0, plus);
    if (plus == std::string_view::npos) {
      const std::string key = key_name(part);
      if (key.empty()) return {};
      out += key;
      return parses(out) ? out : std::string{};
    }
    const std::string mod = modifier(part);
    // Also stops at an empty part: "Ctrl++" leaves "+" after the first pass, and the text before
    // that "+" is empty.
    if (mod.empty()) return {};
    out += mod;
    rest.remove_prefix(plus + 1);
  }
  // Reached for empty text and after a trailing "+": "Ctrl+" uses up the text without naming a
  // key.
  return {};
}

std::string standard_accelerator(MenuRole role) {
  switch (role) {
    case MenuRole::CloseWindow:
      return "<Control>w";
    case MenuRole::Undo:
      return "<Control>z";
    case MenuRole::Redo:
      return "<Shift><Control>z";
    case MenuRole::Cut:
      return "<Control>x";
    case MenuRole::Copy:
      return "<Control>c";
    case MenuRole::Paste:
      return "<Control>v";
    case MenuRole::SelectAll:
      return "<Control>a";
    case MenuRole::About:
    case MenuRole::Minimize:
    case MenuRole::Maximize:
      return {};
  }
  return {};
}

// These names must match kStandardActions in menu_actions.cpp, there without the "app." prefix;
// otherwise the item has no action to activate.
std::string standard_action(MenuRole role) {
  switch (role) {
    case MenuRole::About:
      return "app.about";
    case MenuRole::CloseWindow:
      return "app.close-window";
    case MenuRole::Undo:
      return "app.undo";
    case MenuRole::Redo:
      return "app.redo";
    case MenuRole::Cut:
      return "app.cut";
    case MenuRole::Copy:
      return "app.copy";
    case MenuRole::Paste:
      return "app.paste";
    case MenuRole::SelectAll:
      return "app.select-all";
    case MenuRole::Minimize:
      return "app.minimize";
    case MenuRole::Maximize:
      return "app.maximize";
  }
  return {};
}

// Stops at the first problem, so the text names one fault even when the bar has several.
std::string check_menu_bar(const MenuBar& bar) {
  // One set for the whole bar, not one per submenu: custom items share a single action, and the id
  // is all that tells them apart.
  std::set<std::string, std::less<>> ids;
  for (const Submenu& submenu : bar) {
    if (submenu.title.empty()) return "menu error: a submenu has no title";
    for (const MenuItem& item : submenu.items) {
      if (item.kind == MenuItem::Kind::Separator) continue;
      if (item.title.empty()) return "menu error: an item of " + submenu.title + " has no title";
      if (item.kind != MenuItem::Kind::Custom) continue;
      if (item.id.empty()) return "menu error: the item " + item.title + " has no id";
      if (!ids.insert(item.id).second) return "menu error: the id " + item.id + " is used twice";
      // gtk_accelerator answers empty both for no shortcut and for a bad one, so an absent
      // shortcut is ruled out first.
      if (!item.accelerator.empty() && gtk_accelerator(item.accelerator).empty()) {
        return "menu error: the shortcut " + item.accelerator + " of " + item.id + " is not valid";
      }
    }
  }
  return {};
}

// Items collect in `section`, and a separator moves that section into `body`. The items A, B,
// separator, C become two sections, A with B and then C.
platform::GObjectPtr<GMenu> menu_model(const MenuBar& bar) {
  platform::GObjectPtr<GMenu> model(g_menu_new());
  for (const Submenu& submenu : bar) {
    platform::GObjectPtr<GMenu> body(g_menu_new());
    platform::GObjectPtr<GMenu> section(g_menu_new());
    // Skipping an empty section means that leading, trailing or doubled separators add nothing.
    // The menu holds its own reference to an appended section, so resetting `section` only starts
    // the next one.
    const auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(body.get(), nullptr, G_MENU_MODEL(section.get()));
      }
      section.reset(g_menu_new());
    };
    for (const MenuItem& item : submenu.items) {
      if (item.kind == MenuItem::Kind::Separator) {
        close_section();
        continue;
      }
      platform::GObjectPtr<GMenuItem> entry(g_menu_item_new(item.title.c_str(), nullptr));
      if (item.kind == MenuItem::Kind::Custom) {
        const std::string action = std::string("app.") + kMenuAction;
        // The new variant is floating and the menu item takes it over, so it is not released here.
        g_menu_item_set_action_and_target_value(entry.get(), action.c_str(),
                                                g_variant_new_string(item.id.c_str()));
        if (!item.accelerator.empty()) {
          g_menu_item_set_attribute(entry.get(), "accel", "s", gtk_accelerator(item.accelerator).c_str());
        }
      } else {
        g_menu_item_set_detailed_action(entry.get(), standard_action(item.role).c_str());
        const std::string accel = standard_accelerator(item.role);
        if (!accel.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
      }
      g_menu_append_item(section.get(), entry.get());
    }
    // The last group has no separator after it; without this call its items would be missing from
    // the menu.
    close_section();
    g_menu_append_submenu(model.get(), submenu.title.c_str(), G_MENU_MODEL(body.get()));
  }
  return model;
}

}  // namespace mirelo::framework
