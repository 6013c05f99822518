#include "fake_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mirelo::notify::test {
namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";
}  // namespace

FakeServer::FakeServer(bool with_server) {
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus_),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection_ == nullptr) {
    ADD_FAILURE() << "cannot connect to the test bus: " << error->message;
    g_error_free(error);
    return;
  }
  if (!with_server) return;
  // The system's interpreter carries python3-dbusmock; another python3 may come first in PATH.
  server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error, "/usr/bin/python3", "-m", "dbusmock",
                             "--template", "notification_daemon", nullptr);
  if (server_ == nullptr) {
    ADD_FAILURE() << "cannot start the fake notification server: " << error->message;
    g_error_free(error);
    return;
  }
  const bool up = eventually([this] {
    GVariant* owner = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean has = FALSE;
    if (owner != nullptr) {
      g_variant_get(owner, "(b)", &has);
      g_variant_unref(owner);
    }
    return has == TRUE;
  });
  if (!up) ADD_FAILURE() << "the fake notification server did not appear on the bus";
}

FakeServer::~FakeServer() {
  if (server_ != nullptr) {
    g_subprocess_force_exit(server_);
    g_subprocess_wait(server_, nullptr, nullptr);
    g_object_unref(server_);
  }
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_test_dbus_down(bus_);
  g_object_unref(bus_);
}

GVariant* FakeServer::mock_call(const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection_, kName, kPath, kMock, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << method << " on the fake server failed: " << error->message;
    g_error_free(error);
  }
  return reply;
}

std::vector<NotifyCall> FakeServer::notify_calls() {
  std::vector<NotifyCall> calls;
  GVariant* reply = mock_call("GetMethodCalls", g_variant_new("(s)", "Notify"));
  if (reply == nullptr) return calls;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(tav))", &iter);
  guint64 stamp = 0;
  GVariantIter* args = nullptr;
  while (g_variant_iter_next(iter, "(tav)", &stamp, &args)) {
    std::vector<GVariant*> values;
    GVariant* v = nullptr;
    while (g_variant_iter_next(args, "v", &v)) values.push_back(v);
    g_variant_iter_free(args);
    NotifyCall call;
    call.at_seconds = static_cast<double>(stamp);
    if (values.size() == 8) {
      call.summary = g_variant_get_string(values[3], nullptr);
      call.body = g_variant_get_string(values[4], nullptr);
      GVariantIter* a = nullptr;
      const gchar* s = nullptr;
      g_variant_get(values[5], "as", &a);
      while (g_variant_iter_next(a, "&s", &s)) call.actions.emplace_back(s);
      g_variant_iter_free(a);
      guchar urgency = 0;
      if (g_variant_lookup(values[6], "urgency", "y", &urgency)) call.urgency = urgency;
      if (g_variant_lookup(values[6], "sound-file", "&s", &s)) call.sound_file = s;
      if (g_variant_lookup(values[6], "sound-name", "&s", &s)) call.sound_name = s;
    }
    for (GVariant* each : values) g_variant_unref(each);
    calls.push_back(std::move(call));
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return calls;
}

std::vector<guint32> FakeServer::close_calls() {
  std::vector<guint32> ids;
  GVariant* reply = mock_call("GetMethodCalls", g_variant_new("(s)", "CloseNotification"));
  if (reply == nullptr) return ids;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(tav))", &iter);
  guint64 stamp = 0;
  GVariantIter* args = nullptr;
  while (g_variant_iter_next(iter, "(tav)", &stamp, &args)) {
    GVariant* v = nullptr;
    if (g_variant_iter_next(args, "v", &v)) {
      if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
        ids.push_back(static_cast<guint32>(g_variant_get_int32(v)));
      if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) ids.push_back(g_variant_get_uint32(v));
      g_variant_unref(v);
    }
    g_variant_iter_free(args);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return ids;
}

void FakeServer::emit_from_server(const char* signal, GVariant* args) {
  // EmitSignal takes the arguments as a list of variants.
  g_variant_ref_sink(args);
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
  for (gsize i = 0; i < g_variant_n_children(args); ++i) {
    GVariant* child = g_variant_get_child_value(args, i);
    g_variant_builder_add(&list, "v", child);
    g_variant_unref(child);
  }
  const gchar* signature = g_variant_get_type_string(args);
  std::string inner(signature + 1, std::string(signature).size() - 2);
  GVariant* reply = mock_call(
      "EmitSignal", g_variant_new("(sssav)", "org.freedesktop.Notifications", signal, inner.c_str(), &list));
  if (reply != nullptr) g_variant_unref(reply);
  g_variant_unref(args);
}

void FakeServer::emit_from_stranger(const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, "org.freedesktop.Notifications", signal, args,
                                nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void FakeServer::stall_server_information(int seconds) {
  const std::string code = "import time; time.sleep(" + std::to_string(seconds) + ")";
  GVariant* reply = mock_call("AddMethod", g_variant_new("(sssss)", "org.freedesktop.Notifications",
                                                         "GetServerInformation", "", "ssss", code.c_str()));
  if (reply != nullptr) g_variant_unref(reply);
}

TempDir::TempDir() {
  char pattern[] = "/tmp/mirelo-notify-XXXXXX";
  const char* made = g_mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace mirelo::notify::test
