// The menu bar's actions: one parametrised action for every custom item (its target is the
// item's id, handed to the menu event handler) and one action per standard item, acting on the
// main window or on the focused field of its web view.

#include <gtk/gtk.h>

#include "platform/framework/app_impl.h"
#include "platform/framework/main_thread.h"

namespace mirelo::framework {

namespace {

struct StandardAction {
  const char* name;
  MenuRole role;
};

// Registered under "app." by being added to the application. A new MenuRole needs a row here as
// well as a case in standard_action.
constexpr StandardAction kStandardActions[] = {
    {"about", MenuRole::About},       {"close-window", MenuRole::CloseWindow},
    {"undo", MenuRole::Undo},         {"redo", MenuRole::Redo},
    {"cut", MenuRole::Cut},           {"copy", MenuRole::Copy},
    {"paste", MenuRole::Paste},       {"select-all", MenuRole::SelectAll},
    {"minimize", MenuRole::Minimize}, {"maximize", MenuRole::Maximize},
};

// Null for the roles that act on the window instead of on text.
const char* editing_command(MenuRole role) {
  switch (role) {
    case MenuRole::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

}  // namespace

// Roles that concern the window return from inside the switch; the others leave it and are tried
// as editing commands on the web view.
void App::Impl::standard_item(MenuRole role) {
  if (window == nullptr) return;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  switch (role) {
    case MenuRole::About:
      // The toolkit's own about panel with the name, version and icon, nothing more.
      gtk_show_about_dialog(gtk_window, "program-name", config.product_name.c_str(), "version",
                            config.version.c_str(), "logo-icon-name", config.identifier.c_str(), nullptr);
      return;
    case MenuRole::CloseWindow:
      // The same path as the window's close button, so the window event handler decides.
      gtk_window_close(gtk_window);
      return;
    case MenuRole::Minimize:
      gtk_window_iconify(gtk_window);
      return;
    case MenuRole::Maximize:
      // One item serves both directions, so the window's current state picks which.
      if (gtk_window_is_maximized(gtk_window) != FALSE) {
        gtk_window_unmaximize(gtk_window);
      } else {
        gtk_window_maximize(gtk_window);
      }
      return;
    default:
      break;
  }
  if (const char* command = editing_command(role); command != nullptr && view != nullptr) {
    webkit_web_view_execute_editing_command(view, command);
  }
}

// The signal handlers get `this` as a plain pointer, so this Impl must live as long as the actions
// can be activated.
void App::Impl::add_menu_actions() {
  GActionMap* map = G_ACTION_MAP(application.get());
  // set_menu calls this for each new bar. The actions are added together, so finding this one
  // means the rest are there too and nothing is connected again.
  if (g_action_map_lookup_action(map, kMenuAction) != nullptr) return;
  // The string parameter type has to agree with the string target that menu_model gives custom
  // items.
  platform::GObjectPtr<GSimpleAction> menu(g_simple_action_new(kMenuAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(menu.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer data) {
                     if (target == nullptr) return;
                     static_cast<Impl*>(data)->self->menu_event(g_variant_get_string(target, nullptr));
                   }),
                   this);
  g_action_map_add_action(map, G_ACTION(menu.get()));
  for (const StandardAction& entry : kStandardActions) {
    platform::GObjectPtr<GSimpleAction> action(g_simple_action_new(entry.name, nullptr));
    // The role travels in the signal's data: a small integer, not a pointer to anything.
    g_object_set_data(G_OBJECT(action.get()), "mirelo-role",
                      GINT_TO_POINTER(static_cast<int>(entry.role)));  // NOLINT(performance-no-int-to-ptr)
    // About has the value 0, which is stored as a null pointer; reading it back gives null and so
    // 0 again, which is About as intended.
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer data) {
                       const int role = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(self), "mirelo-role"));
                       static_cast<Impl*>(data)->standard_item(static_cast<MenuRole>(role));
                     }),
                     this);
    g_action_map_add_action(map, G_ACTION(action.get()));
  }
}

// The check runs before anything is changed, so a refused bar leaves the current menu and
// shortcuts as they were. Shortcuts are registered with the application here, besides the "accel"
// attribute that menu_model puts on the items.
std::string App::set_menu(const MenuBar& bar) {
  std::string error = check_menu_bar(bar);
  if (!error.empty()) return error;
  impl_->add_menu_actions();
  GtkApplication* application = impl_->application.get();
  for (const Submenu& submenu : bar) {
    for (const MenuItem& item : submenu.items) {
      std::string action;
      std::string accel;
      if (item.kind == MenuItem::Kind::Custom) {
        // Printing the name does not take over the target, so the floating reference is sunk and
        // owned here.
        platform::VariantPtr target(g_variant_ref_sink(g_variant_new_string(item.id.c_str())));
        platform::GCharPtr detailed(
            g_action_print_detailed_name((std::string("app.") + kMenuAction).c_str(), target.get()));
        // The shortcut is bound to the action together with its target: the id "open" gives
        // "app.menu::open". With the bare action name, custom items could not have separate
        // shortcuts.
        action = detailed.get();
        accel = item.accelerator.empty() ? std::string{} : gtk_accelerator(item.accelerator);
      } else if (item.kind == MenuItem::Kind::Standard) {
        action = standard_action(item.role);
        accel = standard_accelerator(item.role);
      }
      // Separators leave both texts empty, and items without a shortcut leave `accel` empty.
      if (action.empty() || accel.empty()) continue;
      // GTK expects a null-terminated list.
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(application, action.c_str(), accels);
    }
  }
  platform::GObjectPtr<GMenu> model = menu_model(bar);
  gtk_application_set_menubar(application, G_MENU_MODEL(model.get()));
  return {};
}

void App::on_menu_event(MenuEventHandler handler) { impl_->menu_events = std::move(handler); }

// The closure owns its copy of the id, so it does not depend on the signal's variant still
// existing when it runs. The handler is looked up at that point, and an event with none set is
// dropped.
void App::menu_event(std::string id) {
  run_on_main([impl = impl_.get(), id = std::move(id)] {
    if (impl->menu_events) impl->menu_events(*impl->self, id);
  });
}

}  // namespace mirelo::framework
