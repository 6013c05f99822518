/*
 * Exports a tray icon and its menu as two D-Bus objects on one connection and registers them with
 * the desktop's watcher whenever that name appears on the bus. create() builds an Impl, passes its
 * address to GIO as callback data and hands it to the StatusItem. Hosts then read properties and
 * call methods, which the small functions near the end forward to Impl. The setters change the
 * state kept in Impl and emit a signal, and hosts come back to read the new values. Clicks travel
 * the other way, from a D-Bus call through Impl to the handlers in StatusItemEvents.
 */
#include "platform/tray/status_item.h"

#include <utility>
#include <vector>

#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"
#include "platform/common/utf8.h"

namespace mirelo::tray {

namespace {

// Only the bus name is sent to the watcher, so hosts look for the item at this conventional path.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// This name and the next must match the interface names in kIntrospection, because create() looks
// the parsed interfaces up by them.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A watcher that does not answer within this time is taken as absent until it appears again.
constexpr int kRegisterTimeoutMs = 5000;

// GDBus checks incoming calls against this description before the handlers run, so a new method or
// property needs an entry here as well as a branch in Impl. The types must agree with the variants
// built there: ToolTip, for example, is declared as (sa(iiay)ss) and tooltip() builds exactly
// that.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="XAyatanaSecondaryActivate"><arg name="timestamp" type="u" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)xml";

// GDBusNodeInfo is reference counted but is not a GObject, so it needs its own deleter.
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* p) const { g_dbus_node_info_unref(p); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

// Whether `name` is wanted by a property filter (an empty filter wants every property).
bool wanted(const std::vector<std::string>& filter, const char* name) {
  if (filter.empty()) return true;
  for (const auto& f : filter) {
    if (f == name) return true;
  }
  return false;
}

// Expects an array of strings. "&s" borrows each string from the variant, and emplace_back copies
// it, so the result may outlive the variant. An empty array gives an empty list, which wanted()
// reads as no filter.
std::vector<std::string> string_list(GVariant* as) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, as);
  const char* s = nullptr;
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}

// Expects an array of int32 and keeps its order and duplicates.
std::vector<gint32> int_list(GVariant* ai) {
  std::vector<gint32> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, ai);
  gint32 v = 0;
  while (g_variant_iter_next(&iter, "i", &v)) out.push_back(v);
  return out;
}

}  // namespace

// State and D-Bus handlers of one item. GIO holds its plain address as callback data, so it must
// stay at one heap address from create() until the destructor has withdrawn the callbacks.
struct StatusItem::Impl {
  platform::GObjectPtr<GDBusConnection> connection;
  // Passed to the registration call and cancelled only by the destructor, which is how
  // on_registered learns that its data pointer is dead.
  platform::GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  NodeInfoPtr node;
  StatusItemOptions options;
  StatusItemEvents events;
  // The connection's own unique name, such as ":1.42"; no well-known name is requested.
  std::string bus_name;
  // For this id and the two below, 0 means never set up, which lets the destructor clean up after
  // a create() that stopped half way.
  guint item_registration = 0;
  guint menu_registration = 0;
  guint watch = 0;
  bool registered = false;

  // The position in this list gives the D-Bus id: id 0 is the root and id n is menu[n - 1]. It
  // must keep the same length as labels, since properties_of uses one index for both.
  Menu menu;
  std::vector<std::string> labels;  // the menu's titles as labels, computed once per menu
  // Identifies the current layout to hosts. Revision 1 is the initial empty menu, so the first
  // set_menu announces 2.
  guint32 revision = 1;
  std::string label;
  std::string title;

  // Stops the pending registration, the name watch and the exported objects, all of which hold
  // this address. The connection is a member, so it is released only after this body and is still
  // valid for the unregister calls.
  ~Impl() {
    g_cancellable_cancel(cancellable.get());
    if (watch != 0) g_bus_unwatch_name(watch);
    if (item_registration != 0) g_dbus_connection_unregister_object(connection.get(), item_registration);
    if (menu_registration != 0) g_dbus_connection_unregister_object(connection.get(), menu_registration);
  }

  // Broadcasts a signal, as no destination is given. A floating args is consumed by the call; null
  // stands for a signal without arguments.
  void emit(const char* path, const char* interface, const char* signal, GVariant* args) const {
    // Emitting fails only when the connection has closed; a tray on a closed bus shows nothing.
    g_dbus_connection_emit_signal(connection.get(), nullptr, path, interface, signal, args, nullptr);
  }

  // --- the item

  GVariant* tooltip() const {
    // The fields are icon name, pixmaps, title and text. The pixmap array is empty because the
    // icon is given by name. The fixed options.tooltip is the heading and the changeable title is
    // the text below it.
    return g_variant_new("(s@a(iiay)ss)", options.icon_name.c_str(),
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), options.tooltip.c_str(),
                         title.c_str());
  }

  // Returns a new floating variant for GDBus to take, or null for an unknown name, which item_get
  // turns into an error.
  GVariant* item_property(const char* name) const {
    const std::string_view n(name);
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(options.id.c_str());
    if (n == "Title") return g_variant_new_string(title.c_str());
    // The status is constant, so the item never asks a host to hide it or draw attention to it.
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconName") return g_variant_new_string(options.icon_name.c_str());
    if (n == "IconThemePath") return g_variant_new_string(options.icon_theme_path.c_str());
    if (n == "ToolTip") return tooltip();
    // Tells hosts that the item offers just a menu, so a primary click should open it rather than
    // call Activate.
    if (n == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    // Points hosts to the second exported object, where the dbusmenu interface answers.
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    if (n == "XAyatanaLabel") return g_variant_new_string(label.c_str());
    if (n == "XAyatanaLabelGuide") return g_variant_new_string("");
    return nullptr;
  }

  // --- the menu

  bool known(gint32 id) const { return id >= 0 && static_cast<std::size_t>(id) <= menu.size(); }

  // Requires known(id), since the menu is indexed without a check. The result is floating: the
  // caller must pass it to a builder or g_variant_new, or sink it. A property that does not apply
  // is left out, so a separator has only "type" and "visible".
  GVariant* properties_of(gint32 id, const std::vector<std::string>& filter) const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      // Marks the root as a container whose children are to be shown.
      if (wanted(filter, "children-display")) {
        g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
      }
      return g_variant_builder_end(&b);
    }
    // Id 0 is taken by the root, so id 1 is menu[0] and id 3 is menu[2].
    const auto index = static_cast<std::size_t>(id - 1);
    const MenuItem& item = menu[index];
    if (item.kind == MenuItem::Kind::Separator) {
      if (wanted(filter, "type")) {
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
      }
    } else {
      if (wanted(filter, "label")) {
        g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(labels[index].c_str()));
      }
      if (wanted(filter, "enabled")) {
        g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(item.enabled ? TRUE : FALSE));
      }
    }
    if (wanted(filter, "visible")) g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&b);
  }

  // Items have no submenus, so only the root has children.
  GVariant* layout_of(gint32 id, gint32 depth, const std::vector<std::string>& filter) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth 0 asks for the node alone. Every other depth, including -1 for unlimited, gives the
    // same result because the menu is one level deep.
    if (id == 0 && depth != 0) {
      for (std::size_t i = 0; i < menu.size(); ++i) {
        const auto child = static_cast<gint32>(i + 1);
        // Each child is wrapped in a variant, as the "av" type demands, and carries an empty child
        // list of its own.
        g_variant_builder_add(&children, "v",
                              g_variant_new("(i@a{sv}@av)", child, properties_of(child, filter),
                                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
      }
    }
    // Passing the builder's address ends it and places its array in the tuple, so children must
    // not be used afterwards.
    return g_variant_new("(i@a{sv}av)", id, properties_of(id, filter), &children);
  }

  GVariant* menu_property(const char* name) const {
    const std::string_view n(name);
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") {
      const char* paths[] = {options.icon_theme_path.c_str()};
      // Without a theme folder the length is 0, which gives an empty array instead of one holding
      // an empty path.
      return g_variant_new_strv(paths, options.icon_theme_path.empty() ? 0 : 1);
    }
    return nullptr;
  }

  // The id of the item a click event names, or empty when it names no enabled action.
  std::string clicked_id(gint32 id, const char* event_id) const {
    // The id comes from another process, so it is checked before it is used as an index. The root
    // (0) and negative ids are refused by the first test on id, ids past the end by known().
    if (std::string_view(event_id) != "clicked" || id <= 0 || !known(id)) return {};
    const MenuItem& item = menu[static_cast<std::size_t>(id - 1)];
    // The menu's own state decides here: a click that a host sends for a disabled item is ignored.
    if (item.kind != MenuItem::Kind::Action || !item.enabled) return {};
    // An action whose id is empty looks the same as no click to the callers, so it is never
    // reported.
    return item.id;
  }

  // Answers one dbusmenu call. Each branch replies to the invocation exactly once and then
  // returns, because replying gives up the reference to it.
  void menu_call(const char* method, GVariant* params, GDBusMethodInvocation* invocation) {
    const std::string_view m(method);
    if (m == "GetLayout") {
      gint32 parent = 0;
      gint32 depth = 0;
      GVariant* names = nullptr;
      g_variant_get(params, "(ii@as)", &parent, &depth, &names);
      // "@as" hands over a new reference, which owned releases on every path out of this branch.
      const platform::VariantPtr owned(names);
      if (!known(parent)) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "unknown menu id %d", parent);
        return;
      }
      // The layout goes out with its revision, so a host can match it to a LayoutUpdated signal.
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", revision, layout_of(parent, depth, string_list(names))));
      return;
    }
    if (m == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(params, "(@ai@as)", &ids, &names);
      const platform::VariantPtr owned_ids(ids);
      const platform::VariantPtr owned_names(names);
      std::vector<gint32> wanted_ids = int_list(ids);
      // An empty id list means the whole menu with its root: a menu of two items gives 0, 1 and 2.
      if (wanted_ids.empty()) {
        for (std::size_t i = 0; i <= menu.size(); ++i) wanted_ids.push_back(static_cast<gint32>(i));
      }
      const auto filter = string_list(names);
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
      for (gint32 id : wanted_ids) {
        // Unknown ids are skipped, as this reply has no field for errors; the caller sees them
        // missing from the result.
        if (known(id)) g_variant_builder_add(&b, "(i@a{sv})", id, properties_of(id, filter));
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &b));
      return;
    }
    if (m == "GetProperty") {
      gint32 id = 0;
      const char* name = nullptr;
      g_variant_get(params, "(i&s)", &id, &name);
      if (known(id)) {
        // The one-name filter makes properties_of build at most that entry. Its floating result is
        // sunk so that props owns it.
        const platform::VariantPtr props(g_variant_ref_sink(properties_of(id, {name})));
        // Null when the property does not apply, such as "label" on the root or "enabled" on a
        // separator; the call then ends in the error below. Otherwise this is a new reference,
        // released after the reply has taken its own.
        GVariant* value = g_variant_lookup_value(props.get(), name, nullptr);
        if (value != nullptr) {
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
          g_variant_unref(value);
          return;
        }
      }
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s on %d", name, id);
      return;
    }
    if (m == "Event") {
      gint32 id = 0;
      const char* event_id = nullptr;
      // The null arguments skip the event's data and timestamp, which play no part in handling a
      // click.
      g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
      // Resolved to an owned string before the reply, so the handler gets an id that depends
      // neither on the message nor on the menu.
      std::string clicked = clicked_id(id, event_id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Last: the handler may end the application, and with it this item.
      if (!clicked.empty() && events.menu_clicked) events.menu_clicked(clicked);
      return;
    }
    if (m == "EventGroup") {
      GVariantIter* iter = nullptr;
      g_variant_get(params, "(a(isvu))", &iter);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<std::string> clicked;
      gint32 id = 0;
      const char* event_id = nullptr;
      GVariant* data = nullptr;
      guint32 ts = 0;
      // The loop form frees data before each new step and at the end, so continue is fine, but a
      // break or return inside the loop would have to release data itself.
      while (g_variant_iter_loop(iter, "(i&svu)", &id, &event_id, &data, &ts)) {
        if (!known(id)) {
          // Only unknown ids count as errors. A known item with another event, such as "hovered",
          // is accepted and does nothing.
          g_variant_builder_add(&errors, "i", id);
          continue;
        }
        std::string one = clicked_id(id, event_id);
        // Clicks are collected first and delivered after the reply, in the order they arrived.
        if (!one.empty()) clicked.push_back(std::move(one));
      }
      g_variant_iter_free(iter);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      // Copied first: a handler may end the application, and with it this item.
      const auto handler = events.menu_clicked;
      if (handler) {
        // Uses only the local copies, so the loop does not touch this object after a handler has
        // run.
        for (const auto& c : clicked) handler(c);
      }
      return;
    }
    if (m == "AboutToShow") {
      // The menu is not built on opening: set_menu has already announced any change, so no update
      // is needed now.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
      return;
    }
    if (m == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
      return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }

  void item_call(const char* method, GDBusMethodInvocation* invocation) const {
    const std::string_view m(method);
    // The remaining methods, ContextMenu and Scroll, are acknowledged without effect.
    const bool activates = m == "SecondaryActivate" || m == "XAyatanaSecondaryActivate" || m == "Activate";
    // The reply goes out before the handler, so the host is not kept waiting for whatever the
    // handler does.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (activates && events.activated) events.activated();
  }

  // --- registering with the watcher

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    // A null reply means failure, with raw_error set; error then owns it.
    const platform::VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    const platform::ErrorPtr error(raw_error);
    if (!reply) {
      // A cancelled call belongs to an item that is gone: `data` must not be touched.
      if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        platform::log_line("tray", std::string("the tray host refused the icon: ") + error->message);
      }
      return;
    }
    // Reached only on success, when the item still exists, so data may be used here.
    static_cast<Impl*>(data)->registered = true;
  }

  static void on_watcher_appeared(GDBusConnection* connection, const gchar* /*name*/, const gchar* owner,
                                  gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The call goes to the owner's unique name, so it reaches the very process that appeared. It
    // is asynchronous, and registered stays false until on_registered sees the answer. The watcher
    // gets the bus name alone and finds the object at kItemPath.
    g_dbus_connection_call(connection, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kRegisterTimeoutMs, self->cancellable.get(), &Impl::on_registered, self);
  }

  static void on_watcher_vanished(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer data) {
    // The menu and texts are kept, so the next watcher to appear gets the same item without any
    // call from the application.
    static_cast<Impl*>(data)->registered = false;
  }
};

namespace {

// Adapts GDBus's plain function signature to Impl; data is the pointer given at registration in
// create(). The parameters are dropped because item_call needs no coordinates or scroll amounts.
void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<StatusItem::Impl*>(data)->item_call(method, invocation);
}

GVariant* item_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                   GError** error, gpointer data) {
  GVariant* value = static_cast<StatusItem::Impl*>(data)->item_property(property);
  if (value == nullptr) {
    // GDBus requires a getter that returns null to set the error, which is then sent to the
    // caller.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

// Unlike item_method this passes the parameters on, since menu calls carry ids and filters.
void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<StatusItem::Impl*>(data)->menu_call(method, params, invocation);
}

GVariant* menu_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                   GError** error, gpointer data) {
  GVariant* value = static_cast<StatusItem::Impl*>(data)->menu_property(property);
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

// The null entry is the property setter: every property is declared read-only, in both interfaces.
const GDBusInterfaceVTable kItemVTable = {&item_method, &item_get, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {&menu_method, &menu_get, nullptr, {}};

}  // namespace

// Parses the description, exports the item, exports the menu and then starts the watch. On an
// early return the Impl destructor withdraws whatever was already exported. The error pointer may
// be null if the caller does not want the text.
std::unique_ptr<StatusItem> StatusItem::create(GDBusConnection* connection, StatusItemOptions options,
                                               StatusItemEvents events, std::string* error) {
  auto impl = std::make_unique<Impl>();
  // Takes its own reference, so the caller may drop the connection while the item lives.
  impl->connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
  impl->options = std::move(options);
  impl->events = std::move(events);
  // Until set_title is called, the title and the tooltip's heading are the same text.
  impl->title = impl->options.tooltip;
  const char* unique = g_dbus_connection_get_unique_name(connection);
  // GIO gives null for a connection that is not on a message bus; the name is then left empty.
  impl->bus_name = unique != nullptr ? unique : "";

  platform::ErrorOut e;
  impl->node.reset(g_dbus_node_info_new_for_xml(kIntrospection, e.out()));
  if (!impl->node) {
    if (error != nullptr) *error = e.message();
    return nullptr;
  }
  // Moving the unique_ptr into the StatusItem later does not move the Impl itself, so this address
  // stays valid for the callbacks.
  Impl* raw = impl.get();
  impl->item_registration = g_dbus_connection_register_object(
      connection, kItemPath, g_dbus_node_info_lookup_interface(impl->node.get(), kItemInterface),
      &kItemVTable, raw, nullptr, e.out());
  // The menu is tried only after the item succeeded, so e still holds the first failure if there
  // was one.
  if (impl->item_registration != 0) {
    impl->menu_registration = g_dbus_connection_register_object(
        connection, kMenuPath, g_dbus_node_info_lookup_interface(impl->node.get(), kMenuInterface),
        &kMenuVTable, raw, nullptr, e.out());
  }
  // Covers both failures, because this id also stays 0 when the item's own registration failed.
  if (impl->menu_registration == 0) {
    if (error != nullptr) *error = e.message();
    return nullptr;
  }
  // Started last, so both objects can already answer when a watcher learns of the item and its
  // host begins to read them.
  impl->watch =
      g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &Impl::on_watcher_appeared, &Impl::on_watcher_vanished, raw, nullptr);
  return std::unique_ptr<StatusItem>(new StatusItem(std::move(impl)));
}

StatusItem::StatusItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
StatusItem::~StatusItem() = default;

// Stores the menu and its labels before the signal, so that a host asking for the new revision
// finds the new content. Each call announces a change, even for an identical menu.
void StatusItem::set_menu(const Menu& menu) {
  impl_->menu = menu;
  impl_->labels.clear();
  impl_->labels.reserve(menu.size());
  // Separators get an entry too, usually an empty one, to keep labels in step with the menu's
  // indexes.
  for (const auto& item : menu) impl_->labels.push_back(menu_label(item.title));
  impl_->revision += 1;
  // Parent 0 is the root, which tells hosts to fetch the whole menu again.
  impl_->emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", impl_->revision, 0));
}

void StatusItem::set_label(const std::string& label) {
  std::string safe = menu_label(label);
  // Compared after cleaning, so texts that end up equal send nothing: "a\tb" becomes "a b", which
  // matches an earlier "a b".
  if (safe == impl_->label) return;
  impl_->label = std::move(safe);
  // This signal carries the new text itself; the second argument is the guide, empty as in
  // item_property.
  impl_->emit(kItemPath, kItemInterface, "XAyatanaNewLabel", g_variant_new("(ss)", impl_->label.c_str(), ""));
}

void StatusItem::set_title(const std::string& title) {
  // D-Bus strings must be valid UTF-8. Unlike menu_label, this step alone neither doubles "_" nor
  // cuts the text at kMaxLabelChars.
  std::string safe = platform::repair_utf8(title);
  if (safe == impl_->title) return;
  impl_->title = std::move(safe);
  impl_->emit(kItemPath, kItemInterface, "NewTitle", nullptr);
  // The tooltip contains the title, so both properties have changed. Neither signal carries a
  // value; hosts read the properties again.
  impl_->emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
}

const std::string& StatusItem::bus_name() const { return impl_->bus_name; }
bool StatusItem::registered() const { return impl_->registered; }

}  // namespace mirelo::tray
