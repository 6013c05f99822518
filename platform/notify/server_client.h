#pragma once
// The desktop's notification server (org.freedesktop.Notifications) as this program sees it:
// what it can do, showing and closing our notifications, which process owns the name now, and
// the answers the user gives to the notifications we showed.

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/common/glib_ptr.h"
#include "request.h"

namespace mirelo::notify {

class ServerClient {
 public:
  // An action the current server reported for one of our notifications: its key, the request
  // the notification was shown for, and the activation token the server sent just before it
  // (empty when none).
  using ActionHandler = std::function<void(const std::string& key, const Request& request,
                                           const std::string& activation_token)>;

  // How long a token waits for the action it precedes, and how many wait at most: a server sends
  // the token immediately before its action, so anything older or more belongs to nothing.
  static constexpr std::chrono::seconds kTokenLifetime{10};
  static constexpr std::size_t kTokensKept = 8;

  // Told on the loop thread whether the server took a notification: nothing when it did, else
  // why not.
  using Outcome = std::function<void(const std::optional<std::string>& failure)>;

  // Made and destroyed on the thread that runs the layer's loop (its thread-default context):
  // the signal subscription and the name watch report there, one at a time, in bus order. The
  // destructor closes the connection and runs that context until every reply owed has come.
  // `on_server_appeared` is called there whenever a process takes the server's name.
  ServerClient(platform::GObjectPtr<GDBusConnection> bus, std::chrono::milliseconds call_timeout,
               std::filesystem::path resources, ActionHandler on_action,
               std::function<void()> on_server_appeared = {});
  ~ServerClient();
  ServerClient(const ServerClient&) = delete;
  ServerClient& operator=(const ServerClient&) = delete;

  // Loop thread: asks for the server's capabilities, then shows the request (replacing the one
  // already shown under its id), and tells `done` whether the server took it. A server that does
  // not answer the first question is never sent the notification, so one that comes back after
  // a freeze does not show it twice. Nor is it sent when `wanted`, asked once the server has
  // answered, says the request was withdrawn meanwhile.
  void show(Request request, const Category& titles, Outcome done, std::function<bool()> wanted = {});
  // Any thread; each waits at most the call time-out.
  bool answers();
  // Nothing when the server described itself; else the bus's reason why it did not.
  std::optional<std::string> server_information_failure();

  // Any thread.
  std::vector<Request> shown();
  void close(const std::unordered_set<std::string>& ids);

 private:
  struct Shown {
    guint32 server_id;
    Request request;
  };
  struct Delivery;
  // An ActivationToken signal still waiting for its ActionInvoked.
  struct Token {
    guint32 server_id;
    std::string token;
    std::int64_t received_us;  // monotonic
  };

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data);
  static void on_notified(GObject* source, GAsyncResult* result, gpointer data);
  static void on_owner_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
  static void on_owner_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* member, GVariant* params, gpointer self);
  void notify(std::unique_ptr<Delivery> delivery, bool markup);
  void server_signal(const gchar* sender, const gchar* member, GVariant* params);
  int timeout_ms() const { return static_cast<int>(call_timeout_.count()); }

  platform::GObjectPtr<GDBusConnection> bus_;
  std::chrono::milliseconds call_timeout_;
  std::filesystem::path resources_;
  ActionHandler on_action_;
  std::function<void()> on_server_appeared_;
  guint signals_ = 0;
  guint watch_ = 0;
  int in_flight_ = 0;  // loop thread only

  std::mutex m_;
  std::string owner_;          // unique bus name of the current server; empty when none
  std::vector<Shown> shown_;   // ours, as the current server numbered them
  std::vector<Token> tokens_;  // oldest first, at most kTokensKept
};

// Titles and bodies come from the user; a server that reads markup in the body must see text.
std::string escape_markup(const std::string& text);
// Titles and bodies as a notification shows them: control characters (C0 but the tab and the line
// feed, DEL, C1), which a server may pass to a terminal or a log, become spaces; ill-formed
// UTF-8 becomes U+FFFD.
std::string plain_text(std::string_view text);

}  // namespace mirelo::notify
