/*
 * The item under test and the fake panel share one thread and one main context, so a helper that
 * blocked while waiting for the item's answer would keep that answer from being made. For this
 * reason call starts its request asynchronously and uses pump_until to run the context until the
 * callback sets a flag; get_property and read_menu are built on it. PrivateBus supplies the two
 * connections, and a FakeWatcher is placed on one of them. The watcher keeps a raw pointer to its
 * connection, so it must be destroyed before the bus.
 */
#pragma once
// A private session bus with a fake tray host on it: a StatusNotifierWatcher that records the
// items registering with it, and a client connection that reads them as a panel would.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/common/glib_ptr.h"

namespace mirelo::tray::test {

// Runs the thread's default main context until `done` holds or the bound passes.
template <typename F>
bool pump_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  // The steady clock keeps the limit independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes the iteration return when nothing is pending, so the deadline is still checked
    // on a quiet bus. The short sleep keeps the loop from taking a whole core.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

inline platform::GObjectPtr<GDBusConnection> connect_to(const char* address) {
  platform::ErrorOut error;
  // The message bus flag makes GDBus introduce itself to the daemon and receive a unique name.
  // Connecting by address gives a new connection each time, unlike the shared one from g_bus_get,
  // so app and host are separate peers.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  platform::GObjectPtr<GDBusConnection> c(
      g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, error.out()));
  EXPECT_TRUE(c) << error.message();
  return c;
}

class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    // The daemon has to be up first, since its address does not exist before that.
    g_test_dbus_up(bus_.get());
    app = connect_to(g_test_dbus_get_bus_address(bus_.get()));
    host = connect_to(g_test_dbus_get_bus_address(bus_.get()));
  }
  // Both connections are closed and released while the daemon is still running. The null checks
  // cover a connection that failed to open.
  ~PrivateBus() {
    if (app) g_dbus_connection_close_sync(app.get(), nullptr, nullptr);
    if (host) g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
    app.reset();
    host.reset();
    g_test_dbus_down(bus_.get());
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  platform::GObjectPtr<GDBusConnection> app;   // the application's side
  platform::GObjectPtr<GDBusConnection> host;  // the panel's side

 private:
  platform::GObjectPtr<GTestDBus> bus_;
};

// A method call from the panel's side, answered while the main context runs (the item lives on
// this same thread). Null when the call failed; `error` then holds the message.
inline platform::VariantPtr call(GDBusConnection* from, const std::string& dest, const char* path,
                                 const char* iface, const char* method, GVariant* args,
                                 std::string* error = nullptr) {
  // This lives on the stack and the callback writes to it, so the function must not return before
  // the callback has run. The call's own limit of 3000 ms is shorter than the 5 seconds of
  // pump_until, so a silent peer ends in an error reply first.
  struct Pending {
    bool done = false;
    platform::VariantPtr reply;
    std::string error;
  } pending;
  g_dbus_connection_call(
      from, dest.c_str(), path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* e = nullptr;
        p->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e));
        if (e != nullptr) {
          // The text is copied before the error that owns it is freed.
          p->error = e->message;
          g_error_free(e);
        }
        p->done = true;
      },
      &pending);
  EXPECT_TRUE(pump_until([&] { return pending.done; }));
  if (error != nullptr) *error = pending.error;
  // A member of a local variable is not moved implicitly on return, so the move is spelled out.
  return std::move(pending.reply);
}

inline platform::VariantPtr get_property(GDBusConnection* from, const std::string& dest, const char* path,
                                         const char* iface, const char* name) {
  auto reply =
      call(from, dest, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
  if (!reply) return {};
  GVariant* inner = nullptr;
  // Get wraps its answer in a variant. Unpacking "v" yields a new reference to the value inside,
  // which the returned pointer takes over, so it outlives the reply.
  g_variant_get(reply.get(), "(v)", &inner);
  return platform::VariantPtr(inner);
}

// The desktop's watcher: owns its well-known name on the panel's connection while `present`.
class FakeWatcher {
 public:
  explicit FakeWatcher(GDBusConnection* connection) : connection_(connection) {
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
        "</interface></node>";
    node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable kVTable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          const char* service = nullptr;
          // "&s" only borrows the text from the parameters; storing it in a Registration makes the
          // copy that lasts.
          g_variant_get(params, "(&s)", &service);
          static_cast<FakeWatcher*>(data)->registrations.push_back({sender, service});
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is registered before any name is owned, so an item that sees the name appear
    // finds the method already there. GLib keeps the raw this pointer, which is why the class
    // cannot be copied.
    registration_ = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                                      node_->interfaces[0], &kVTable, this, nullptr, nullptr);
  }
  ~FakeWatcher() {
    // The name goes before the object, so the name is never left on the bus without the method
    // behind it.
    leave();
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_node_info_unref(node_);
  }
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  void appear() {
    // Reset so that a second appear after a leave waits for the new ownership and is not satisfied
    // by the old one.
    owned_ = false;
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeWatcher*>(data)->owned_ = true; },
        nullptr, this, nullptr);
    EXPECT_TRUE(pump_until([&] { return owned_; }));
  }
  void leave() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    // Zero stands for no name held, so the destructor can call this again after a test has done
    // so.
    owner_ = 0;
  }

  struct Registration {
    std::string sender;
    std::string service;
  };
  std::vector<Registration> registrations;

 private:
  GDBusConnection* connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
};

// One row of the exported menu as a panel reads it.
struct Row {
  gint32 id = 0;
  std::string type;  // "separator" or empty
  std::string label;
  bool enabled = true;
};

inline std::vector<Row> read_menu(GDBusConnection* from, const std::string& dest,
                                  guint32* revision = nullptr) {
  // The arguments ask for the children of item 0, the root, to unlimited depth (-1), with an empty
  // name list that requests every property.
  auto reply = call(from, dest, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  std::vector<Row> rows;
  // A failed call looks like an empty menu to the caller, except that the revision is left
  // untouched.
  if (!reply) return rows;
  guint32 rev = 0;
  GVariant* root = nullptr;
  g_variant_get(reply.get(), "(u@(ia{sv}av))", &rev, &root);
  // The "@" in the format hands out a new reference, which this pointer releases; the same goes
  // for the properties below.
  const platform::VariantPtr owned_root(root);
  if (revision != nullptr) *revision = rev;
  // A layout node is the triple of id, properties and children, so index 2 holds the children.
  GVariant* children = g_variant_get_child_value(root, 2);
  const platform::VariantPtr owned_children(children);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    const platform::VariantPtr boxed(g_variant_get_child_value(children, i));
    // Each child is boxed in a variant because the array has type "av"; the box must be opened
    // before the triple can be read.
    const platform::VariantPtr child(g_variant_get_variant(boxed.get()));
    Row row;
    GVariant* props = nullptr;
    // The null skips the child's own children, so the rows cover the top level only and submenus
    // are not followed.
    g_variant_get(child.get(), "(i@a{sv}av)", &row.id, &props, nullptr);
    const platform::VariantPtr owned_props(props);
    const char* s = nullptr;
    if (g_variant_lookup(props, "type", "&s", &s)) row.type = s;
    if (g_variant_lookup(props, "label", "&s", &s)) row.label = s;
    // A property the item leaves out keeps the default from Row, so a row without "enabled" counts
    // as enabled.
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) row.enabled = enabled != FALSE;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace mirelo::tray::test
