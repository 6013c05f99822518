#include "service.h"

#include <malloc.h>
#include <unistd.h>

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"
#include "platform/notify/action_queue.h"
#include "platform/notify/agent_protocol.h"
#include "platform/notify/centre.h"
#include "platform/notify/routing.h"

namespace mirelo::agent {

namespace protocol = notify::agent;
using platform::ErrorOut;
using platform::VariantPtr;

namespace {

void log(const std::string& message) { platform::log_line("agent", message); }

constexpr const char* kActivationVariable = "XDG_ACTIVATION_TOKEN";
constexpr guint kTrimAfterMs = 1000;
constexpr const char* kStartupVariable = "DESKTOP_STARTUP_ID";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* p) const { g_dbus_node_info_unref(p); }
};
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

std::vector<std::string> texts_of(GVariant* params) {
  std::vector<std::string> out;
  GVariantIter* raw = nullptr;
  g_variant_get(params, "(as)", &raw);
  const gchar* s = nullptr;
  while (g_variant_iter_next(raw, "&s", &s)) out.emplace_back(s);
  g_variant_iter_free(raw);
  return out;
}

}  // namespace

struct AgentService::Impl {
  GDBusConnection* bus;
  AgentOptions options;
  NodeInfoPtr node{g_dbus_node_info_new_for_xml(protocol::introspection_xml(), nullptr)};
  guint registration = 0;
  notify::ActionQueue queue{options.data_dir};
  std::unique_ptr<notify::Centre> centre;

  // Callers already checked against our user, by unique name (never reused on a bus).
  std::unordered_map<std::string, bool> same_user;

  std::mutex m;     // guards the two below: the centre's thread reads them for each response
  std::string app;  // unique name of the attached application; empty while it is closed
  guint app_watch = 0;

  Impl(GDBusConnection* b, AgentOptions o) : bus(b), options(std::move(o)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;
  ~Impl() {
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    if (app_watch != 0) g_bus_unwatch_name(app_watch);
    // The centre's thread may still be routing a response into the members above.
    centre.reset();
  }

  bool caller_is_our_user(const gchar* sender) {
    if (sender == nullptr) return false;
    auto known = same_user.find(sender);
    if (known != same_user.end()) return known->second;
    ErrorOut error;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
        g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(options.call_timeout.count()), nullptr, error.out()));
    if (!reply) return false;  // not remembered: a later call asks again
    guint32 uid = 0;
    g_variant_get(reply.get(), "(u)", &uid);
    const bool ours = uid == getuid();
    same_user.emplace(sender, ours);
    return ours;
  }

  // ---- responses, on the centre's thread ----

  void on_response(notify::Centre& shown_by, const notify::Response& response) {
    const notify::HostAction action = notify::route_response(shown_by, response);
    std::string attached;
    {
      std::lock_guard lock(m);
      attached = app;
    }
    // An attached application takes the token with the action and raises its window with it. A
    // closed one gets the token in its start-up environment instead: a token is good for one
    // activation, and one kept in the queue until a later start would be stale by then.
    notify::HostAction queued = action;
    if (attached.empty()) queued.activation_token.clear();
    if (auto failure = queue.push(queued)) {
      log("cannot keep the action on " + action.notif_id + ": " + *failure);
    }
    if (!attached.empty()) {
      ErrorOut error;
      if (g_dbus_connection_emit_signal(bus, attached.c_str(), protocol::kObjectPath, protocol::kInterface,
                                        "ActionsWaiting", nullptr, error.out()) == TRUE) {
        g_dbus_connection_flush(bus, nullptr, nullptr, nullptr);
        return;
      }
      log(std::string("cannot tell the application about an action: ") + error.message());
    }
    launch_application(action.activation_token);
  }

  void launch_application(const std::string& activation_token) const {
    if (options.application.empty()) return;
    // A second start of a running application only brings it forward, so starting it again while
    // it is still starting is harmless. Fixed argument list, no shell. The activation token goes
    // in the variables GTK reads at start (Wayland's and X11's), and only this action's token:
    // none inherited from whoever started the agent.
    const std::string exe = options.application.string();
    std::vector<gchar*> argv = {const_cast<gchar*>(exe.c_str()), nullptr};
    platform::StrvPtr env(g_get_environ());
    for (const char* name : {kActivationVariable, kStartupVariable}) {
      env.reset(activation_token.empty()
                    ? g_environ_unsetenv(env.release(), name)
                    : g_environ_setenv(env.release(), name, activation_token.c_str(), TRUE));
    }
    ErrorOut error;
    if (g_spawn_async(nullptr, argv.data(), env.get(), G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      error.out()) == FALSE) {
      log("cannot start the application for a notification action: " + std::string(error.message()));
    }
  }

  // ---- calls, on the main context ----

  static void on_app_vanished(GDBusConnection*, const gchar* name, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard lock(impl->m);
    if (impl->app == name) impl->app.clear();
  }

  void attach(const gchar* sender, bool english) {
    centre->set_category(notify::reminder_category(english));
    std::lock_guard lock(m);
    if (app_watch != 0) g_bus_unwatch_name(app_watch);
    app = sender;
    app_watch = g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                               &Impl::on_app_vanished, this, nullptr);
  }

  void call(const gchar* sender, const gchar* method, GVariant* params, GDBusMethodInvocation* invocation) {
    if (!caller_is_our_user(sender)) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                 "only the agent's own user may call it");
      return;
    }
    const std::string name = method;
    auto text_reply = [&](const std::string& text) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text.c_str()));
    };
    if (name == "Attach") {
      gboolean english = FALSE;
      g_variant_get(params, "(b)", &english);
      attach(sender, english == TRUE);
      text_reply(options.data_dir.string());
    } else if (name == "Status") {
      text_reply(protocol::settings_to_json(centre->settings().value_or(notify::Settings{})));
    } else if (name == "RequestAuthorization") {
      text_reply(protocol::authorization_to_json(centre->request_authorization()));
    } else if (name == "Schedule") {
      const gchar* text = nullptr;
      g_variant_get(params, "(&s)", &text);
      auto reading = protocol::requests_from_json(text);
      if (!reading.problem.empty()) {
        g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      reading.problem.c_str());
        return;
      }
      const notify::AddReport report = centre->add(std::move(reading.requests));
      text_reply(report.refused.empty() ? "" : report.refusal);
    } else if (name == "Pending") {
      text_reply(protocol::requests_to_json(centre->pending().value_or(std::vector<notify::Request>{})));
    } else if (name == "Delivered") {
      text_reply(protocol::requests_to_json(centre->delivered()));
    } else if (name == "RemovePending") {
      centre->remove_pending(texts_of(params));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "RemoveDelivered") {
      centre->remove_delivered(texts_of(params));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "RemoveOccurrences") {
      const auto occ_ids = texts_of(params);
      centre->remove_occurrences({occ_ids.begin(), occ_ids.end()});
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "TakeActions") {
      text_reply(notify::actions_to_json(queue.take()));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
    }
  }

  platform::SourcePtr trim;

  void trim_soon() {
    trim.reset(g_timeout_source_new(kTrimAfterMs));
    g_source_set_callback(
        trim.get(),
        [](gpointer) {
          malloc_trim(0);
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    g_source_attach(trim.get(), g_main_context_get_thread_default());
  }

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (!impl->centre) {
      g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                    "the agent is not ready");
      return;
    }
    impl->call(sender, method, params, invocation);
    // A schedule of thousands of reminders passes through as megabytes of JSON text; those pages
    // are given back once such calls pause (a reconcile hands its list over in batches), so the
    // agent idles small the rest of the day. Trimming walks the whole heap: no call waits for it.
    const std::string_view name = method;
    if (name == "Schedule" || name == "Pending" || name == "Delivered") impl->trim_soon();
  }
};

AgentService::AgentService(GDBusConnection* bus, AgentOptions options)
    : impl_(std::make_unique<Impl>(bus, std::move(options))) {
  if (!impl_->node) return;
  static const GDBusInterfaceVTable kVtable = {&Impl::on_call, nullptr, nullptr, {}};
  ErrorOut error;
  impl_->registration = g_dbus_connection_register_object(
      bus, protocol::kObjectPath, impl_->node->interfaces[0], &kVtable, impl_.get(), nullptr, error.out());
  if (impl_->registration == 0) log(std::string("cannot offer the agent's interface: ") + error.message());
}

AgentService::~AgentService() = default;

bool AgentService::registered() const { return impl_->registration != 0; }

void AgentService::start() {
  notify::CentreOptions centre;
  centre.data_dir = impl_->options.data_dir;
  centre.resources = impl_->options.layout.resources;
  centre.call_timeout = impl_->options.call_timeout;
  centre.category = notify::reminder_category(impl_->options.english);
  centre.handler = [impl = impl_.get()](notify::Centre& shown_by, const notify::Response& response) {
    impl->on_response(shown_by, response);
  };
  impl_->centre = std::make_unique<notify::Centre>(std::move(centre));
}

}  // namespace mirelo::agent
