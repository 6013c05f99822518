/*
 * Gives each test a private message bus and, on it, a python-dbusmock process that plays the
 * desktop notification service. The constructor brings up the bus and connects to it before the
 * server is started, either at once or later through start_server(). The code under test talks to
 * the mock over the bus, while the test uses its own connection to read back the recorded calls,
 * make the server emit signals or change how a method answers. Freezing and thawing work on the
 * process itself, by signal. Most failures to set up or reach the mock are reported as test
 * failures.
 */
#include "fake_server.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace mirelo::notify::test {
namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

using platform::ErrorOut;
using platform::VariantPtr;

// The "a" format allocates its iterators on the heap, and these must be released with
// g_variant_iter_free.
struct IterFree {
  void operator()(GVariantIter* p) const { g_variant_iter_free(p); }
};
using IterPtr = std::unique_ptr<GVariantIter, IterFree>;

// The method calls the fake server recorded under `method`: each with its list of arguments.
std::vector<std::vector<VariantPtr>> recorded(const VariantPtr& reply) {
  std::vector<std::vector<VariantPtr>> calls;
  // A failed mock call arrives as null and reads as no calls; mock_call has already recorded the
  // failure.
  if (!reply) return calls;
  GVariantIter* raw = nullptr;
  g_variant_get(reply.get(), "(a(tav))", &raw);
  IterPtr iter(raw);
  guint64 stamp = 0;
  GVariantIter* raw_args = nullptr;
  while (g_variant_iter_next(iter.get(), "(tav)", &stamp, &raw_args)) {
    // Each step hands over a newly allocated inner iterator that g_variant_iter_next does not
    // free, so it gets an owner at once.
    IterPtr args(raw_args);
    std::vector<VariantPtr> values;
    // The time stamp goes in at index 0, so a method's first argument is at index 1.
    values.emplace_back(g_variant_new_uint64(stamp));
    // A new variant starts with a floating reference; sinking it gives the vector a reference of
    // its own. The values read with "v" below already come with a full one.
    g_variant_ref_sink(values.back().get());
    GVariant* v = nullptr;
    while (g_variant_iter_next(args.get(), "v", &v)) values.emplace_back(v);
    calls.push_back(std::move(values));
  }
  return calls;
}
}  // namespace

FakeServer::FakeServer(bool with_server) : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
  // Also sets DBUS_SESSION_BUS_ADDRESS for this process, so the code under test and the spawned
  // mock find this bus and not the desktop's.
  g_test_dbus_up(bus_.get());
  ErrorOut error;
  // A connection of the fixture's own, separate from the shared session connection, so closing it
  // in the destructor does not touch one that other code uses.
  connection_.reset(g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus_.get()),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection_) {
    ADD_FAILURE() << "cannot connect to the test bus: " << error.message();
    return;
  }
  if (with_server) start_server();
}

void FakeServer::start_server() {
  // The system's interpreter carries python3-dbusmock; another python3 may come first in PATH.
  ErrorOut spawn_error;
  server_.reset(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE, spawn_error.out(), "/usr/bin/python3",
                                 "-m", "dbusmock", "--template", "notification_daemon", nullptr));
  if (!server_) {
    ADD_FAILURE() << "cannot start the fake notification server: " << spawn_error.message();
    return;
  }
  // A started process is not yet a ready one: it still has to claim its name. The bus is asked
  // until the name has an owner, and a query that fails or times out counts as "not yet".
  const bool up = eventually([this] {
    VariantPtr owner(
        g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    gboolean has = FALSE;
    if (owner) g_variant_get(owner.get(), "(b)", &has);
    return has == TRUE;
  });
  if (!up) ADD_FAILURE() << "the fake notification server did not appear on the bus";
}

FakeServer::~FakeServer() {
  // Null when no server was started or it could not be spawned. Otherwise the process is killed
  // and waited for before the connection closes and the bus goes down.
  if (server_) {
    thaw();
    g_subprocess_force_exit(server_.get());
    g_subprocess_wait(server_.get(), nullptr, nullptr);
  }
  if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_test_dbus_down(bus_.get());
}

// Consumes a floating args. It waits up to five seconds for an answer, so calling it on a frozen
// server stalls the test and then fails it; the caller gets null.
VariantPtr FakeServer::mock_call(const char* method, GVariant* args) {
  ErrorOut error;
  VariantPtr reply(g_dbus_connection_call_sync(connection_.get(), kName, kPath, kMock, method, args, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
  if (!reply) ADD_FAILURE() << method << " on the fake server failed: " << error.message();
  return reply;
}

std::vector<NotifyCall> FakeServer::notify_calls() {
  std::vector<NotifyCall> calls;
  for (const auto& values : recorded(mock_call("GetMethodCalls", g_variant_new("(s)", "Notify")))) {
    NotifyCall call;
    call.at_seconds = static_cast<double>(g_variant_get_uint64(values[0].get()));
    // Nine values are the time stamp and the eight arguments of Notify; indices 2 and 8, the
    // replaced id and the timeout, are not copied. A call of another shape still adds an entry
    // with only its time, so the size of the result counts every recorded call.
    if (values.size() == 9) {
      call.app_name = g_variant_get_string(values[1].get(), nullptr);
      call.app_icon = g_variant_get_string(values[3].get(), nullptr);
      call.summary = g_variant_get_string(values[4].get(), nullptr);
      call.body = g_variant_get_string(values[5].get(), nullptr);
      GVariantIter actions;
      g_variant_iter_init(&actions, values[6].get());
      // "&s" lends a pointer into the variant, so nothing is freed here; the text is copied into a
      // std::string before the variant goes away.
      const gchar* s = nullptr;
      while (g_variant_iter_next(&actions, "&s", &s)) call.actions.emplace_back(s);
      guchar urgency = 0;
      // A lookup fails if the hint is absent or of another type, and the field then keeps its
      // initial value.
      if (g_variant_lookup(values[7].get(), "urgency", "y", &urgency)) call.urgency = urgency;
      if (g_variant_lookup(values[7].get(), "sound-file", "&s", &s)) call.sound_file = s;
      if (g_variant_lookup(values[7].get(), "sound-name", "&s", &s)) call.sound_name = s;
      if (g_variant_lookup(values[7].get(), "desktop-entry", "&s", &s)) call.desktop_entry = s;
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<guint32> FakeServer::close_calls() {
  std::vector<guint32> ids;
  for (const auto& values :
       recorded(mock_call("GetMethodCalls", g_variant_new("(s)", "CloseNotification")))) {
    // Entries hold the time stamp first, so fewer than two values means that no id was recorded.
    if (values.size() < 2) continue;
    GVariant* v = values[1].get();
    // The recorded id may be signed or unsigned; both forms end up as guint32, so tests can
    // compare them directly.
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) {
      ids.push_back(static_cast<guint32>(g_variant_get_int32(v)));
    }
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) ids.push_back(g_variant_get_uint32(v));
  }
  return ids;
}

// Args must be a tuple with one child for each signal argument.
void FakeServer::emit_from_server(const char* signal, GVariant* args) {
  // EmitSignal takes the arguments as a list of variants.
  VariantPtr owned(g_variant_ref_sink(args));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
  for (gsize i = 0; i < g_variant_n_children(owned.get()); ++i) {
    VariantPtr child(g_variant_get_child_value(owned.get(), i));
    g_variant_builder_add(&list, "v", child.get());
  }
  // EmitSignal wants the bare argument types, so the tuple's brackets are cut off: "(us)" becomes
  // "us".
  const std::string signature = g_variant_get_type_string(owned.get());
  const std::string inner = signature.substr(1, signature.size() - 2);
  mock_call("EmitSignal",
            g_variant_new("(sssav)", "org.freedesktop.Notifications", signal, inner.c_str(), &list));
}

// Sends from the test's own connection, so path, interface and signal match the real ones but the
// sender is not the owner of the notification name. The flush makes sure the signal has left
// before this returns.
void FakeServer::emit_from_stranger(const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kPath, "org.freedesktop.Notifications", signal,
                                args, nullptr);
  g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

// The identifier is null once the process has ended, in which case no signal is sent.
void signal_now(GSubprocess* process, int signal) {
  const gchar* pid = g_subprocess_get_identifier(process);
  if (pid != nullptr) ::kill(static_cast<pid_t>(std::stol(pid)), signal);
}

// A stopped process keeps its bus connection and its name, so callers see a service that is
// present but silent and run into their timeouts.
void FakeServer::freeze() { signal_now(server_.get(), SIGSTOP); }

void FakeServer::thaw() { signal_now(server_.get(), SIGCONT); }

// Redefines the method on the mock so that its handler sleeps before replying; with 3 the code is
// "import time; time.sleep(3)".
void FakeServer::stall_server_information(int seconds) {
  const std::string code = "import time; time.sleep(" + std::to_string(seconds) + ")";
  mock_call("AddMethod", g_variant_new("(sssss)", "org.freedesktop.Notifications", "GetServerInformation", "",
                                       "ssss", code.c_str()));
}

TempDir::TempDir() {
  // A writable array, because g_mkdtemp replaces the X's in place and returns the same pointer. On
  // failure it returns null and the path stays empty.
  char pattern[] = "/tmp/mirelo-notify-XXXXXX";
  const char* made = g_mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which matters in a destructor. An
  // empty path means no directory was made, so there is nothing to remove.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace mirelo::notify::test
