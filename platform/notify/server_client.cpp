/*
 * Talks to the desktop's notification server over D-Bus. Showing a request is a chain of
 * asynchronous calls: show asks for the capabilities, on_capabilities decides whether to go on,
 * notify sends the notification, and on_notified records the number the server gave it. A
 * heap-allocated Delivery is handed from step to step. Signals travel the other way through
 * server_signal, which finds the number in shown_ and passes the matching request to the action
 * handler. owner_, shown_ and tokens_ are guarded by m_, while in_flight_ counts the unanswered
 * calls of the chain.
 */
#include "server_client.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "layout.h"
#include "platform/common/identity.h"
#include "platform/common/utf8.h"

namespace mirelo::notify {

using platform::ErrorOut;
using platform::VariantPtr;

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr guchar kUrgencyNormal = 1;
constexpr guchar kUrgencyCritical = 2;

}  // namespace

// Each input character is looked at once, so the ampersand of an entity written here is not
// escaped again. The three characters a<b grow to six.
std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The repair comes first because the test for 0xC2 relies on well-formed text, where that byte can
// only lead a two-byte character. A no-break space (C2 A0) is no control and is copied unchanged.
std::string plain_text(std::string_view text) {
  const std::string repaired = platform::repair_utf8(text);
  std::string out;
  out.reserve(repaired.size());
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    const auto c = static_cast<unsigned char>(repaired[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < repaired.size() && static_cast<unsigned char>(repaired[i + 1]) < 0xA0) {
      // U+0080..U+009F: the C1 controls, CSI among them.
      out += ' ';
      // Skips the second byte as well: C2 9B becomes one space, and no stray continuation byte is
      // left to make the result ill-formed.
      ++i;
    } else {
      out += repaired[i];
    }
  }
  return out;
}

// What one show call needs until its last reply. It travels as the user data of both calls, and
// each callback takes it back into a unique_ptr, so an early return frees it. `client` is a plain
// pointer, valid because the destructor waits for every reply; `titles` is a copy because show has
// long returned by then.
struct ServerClient::Delivery {
  ServerClient* client;
  Request request;
  Category titles;
  Outcome done;
  std::function<bool()> wanted;
};

ServerClient::ServerClient(platform::GObjectPtr<GDBusConnection> bus, std::chrono::milliseconds call_timeout,
                           std::filesystem::path resources, ActionHandler on_action,
                           std::function<void()> on_server_appeared)
    : bus_(std::move(bus)),
      call_timeout_(call_timeout),
      resources_(std::move(resources)),
      on_action_(std::move(on_action)),
      on_server_appeared_(std::move(on_server_appeared)) {
  // No sender and no member are named, so every signal of this interface on this path arrives,
  // whoever sent it; server_signal compares the sender with owner_.
  signals_ =
      g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kInterface, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &ServerClient::on_signal, this, nullptr);
  // The watch also reports the owner the name has at the start, which fills owner_ without a
  // separate query. Until then owner_ is empty and server_signal drops every signal.
  watch_ = g_bus_watch_name_on_connection(bus_.get(), kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          &ServerClient::on_owner_appeared, &ServerClient::on_owner_vanished,
                                          this, nullptr);
}

// Closing the connection makes outstanding calls finish with an error, so the wait does not have
// to sit out their time-outs. The `done` callbacks may therefore run in here, and whatever they
// capture must still be alive.
ServerClient::~ServerClient() {
  g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
  g_bus_unwatch_name(watch_);
  g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  // Replies still owed run their callbacks (with an error), and what the bus already queued for
  // us is dispatched, while this object is still whole.
  GMainContext* ctx = g_main_context_get_thread_default();
  while (in_flight_ > 0) g_main_context_iteration(ctx, TRUE);
  while (g_main_context_iteration(ctx, FALSE)) {
  }
}

void ServerClient::show(Request request, const Category& titles, Outcome done, std::function<bool()> wanted) {
  auto delivery = std::make_unique<Delivery>(
      Delivery{this, std::move(request), titles, std::move(done), std::move(wanted)});
  // One count for each call awaiting its reply, taken back by the callback. The destructor relies
  // on it to know when no callback can use this object any more.
  ++in_flight_;
  // Owned by the reply callbacks from here on.
  g_dbus_connection_call(bus_.get(), kBusName, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr,
                         &ServerClient::on_capabilities, delivery.release());
}

namespace {
// The common end of each step of a delivery: a failed step ends it, telling the caller why.
template <typename Delivery>
VariantPtr finish_call(Delivery& d, GObject* source, GAsyncResult* result) {
  ErrorOut error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // `done` has been told by the time an empty reply is returned, so the callers just return and
  // must not call it again.
  if (!reply && d.done) d.done(std::string(error.message()));
  return reply;
}
}  // namespace

void ServerClient::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  // Taken back before any early return. When the delivery goes on, notify raises the count again
  // within this same callback, so the destructor's loop never sees the zero in between.
  --d->client->in_flight_;
  VariantPtr reply = finish_call(*d, source, result);
  if (!reply) return;
  if (d->wanted && !d->wanted()) {
    if (d->done) d->done(std::string("withdrawn before it was shown"));
    return;
  }
  bool markup = false;
  VariantPtr caps(g_variant_get_child_value(reply.get(), 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, caps.get());
  // The "&s" format lends a pointer into `caps` rather than a copy, so nothing is freed here and
  // `caps` must outlive the loop.
  const gchar* cap = nullptr;
  while (g_variant_iter_next(&iter, "&s", &cap)) markup = markup || std::strcmp(cap, "body-markup") == 0;
  ServerClient* client = d->client;
  client->notify(std::move(d), markup);
}

// Builds and sends the Notify call, the second step of a delivery. The expiry of -1 leaves it to
// the server how long the notification stays.
void ServerClient::notify(std::unique_ptr<Delivery> d, bool markup) {
  const Request& r = d->request;
  // 0 asks for a new notification, another number for replacing that one. If this request id is
  // already shown as 7, then 7 is sent.
  guint32 replaces = 0;
  {
    std::lock_guard lock(m_);
    for (const auto& s : shown_) {
      if (s.request.id == r.id) replaces = s.server_id;
    }
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default" is what the server invokes for a click on the notification itself.
  g_variant_builder_add(&actions, "s", "default");
  // The array is read as pairs of key and label, so each key needs a string after it; leaving one
  // out would turn the next key into a label.
  g_variant_builder_add(&actions, "s", "");
  if (r.actions) {
    // The keys come back unchanged in ActionInvoked and go on to the action handler; the titles
    // are only what the user sees.
    g_variant_builder_add(&actions, "s", "complete");
    g_variant_builder_add(&actions, "s", d->titles.complete_title.c_str());
    g_variant_builder_add(&actions, "s", "snooze15");
    g_variant_builder_add(&actions, "s", d->titles.snooze_title.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency",
                        g_variant_new_byte(r.time_sensitive ? kUrgencyCritical : kUrgencyNormal));
  // Exactly one sound hint is sent: the file when sound_file finds one, else a name from the sound
  // theme.
  if (auto file = sound_file(resources_, r.sound)) {
    g_variant_builder_add(&hints, "{sv}", "sound-file", g_variant_new_string(file->c_str()));
  } else {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
  }
  // Desktops attribute, group and badge a notification by its desktop entry, and send its default
  // action to that application; the icon is the one installed under the same name.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(platform::kIdentifier));
  const std::string title = plain_text(r.title);
  const std::string plain_body = plain_text(r.body);
  // Only a server that announced body-markup gets escaped text; another would show the entities
  // literally. The title is never escaped, since the notification specification treats it as plain
  // text.
  const std::string body = markup ? escape_markup(plain_body) : plain_body;
  // Floating: the call takes it.
  GVariant* args = g_variant_new("(susssasa{sv}i)", platform::kProductName, replaces, platform::kIdentifier,
                                 title.c_str(), body.c_str(), &actions, &hints, -1);
  ++in_flight_;
  g_dbus_connection_call(bus_.get(), kBusName, kPath, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr, &ServerClient::on_notified,
                         d.release());
}

void ServerClient::on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  ServerClient* client = d->client;
  --client->in_flight_;
  VariantPtr reply = finish_call(*d, source, result);
  if (!reply) return;
  guint32 server_id = 0;
  g_variant_get(reply.get(), "(u)", &server_id);
  {
    std::lock_guard lock(client->m_);
    // Keeps both the server number and the request id unique in shown_. With 7 for "a" and 8 for
    // "b", a reply of 8 for "a" removes both entries and leaves only 8 for "a".
    std::erase_if(client->shown_,
                  [&](const Shown& s) { return s.server_id == server_id || s.request.id == d->request.id; });
    client->shown_.push_back(Shown{server_id, d->request});
  }
  // Called after the lock is released, so the callback may use shown or close, which take m_
  // themselves.
  if (d->done) d->done(std::nullopt);
}

void ServerClient::on_owner_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
  auto* client = static_cast<ServerClient*>(self);
  {
    std::lock_guard lock(client->m_);
    // Another server numbers its notifications afresh; the old numbers mean nothing to it.
    if (client->owner_ != owner) {
      // Reached only when the unique name differs; the same owner reported again keeps its
      // records.
      client->shown_.clear();
      client->tokens_.clear();
    }
    client->owner_ = owner;
  }
  // Outside the lock, so that the handler may call back into this client.
  if (client->on_server_appeared_) client->on_server_appeared_();
}

// Forgets what was shown without telling anyone; shown answers an empty list until something is
// shown again.
void ServerClient::on_owner_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* client = static_cast<ServerClient*>(self);
  std::lock_guard lock(client->m_);
  client->owner_.clear();
  client->shown_.clear();
  client->tokens_.clear();
}

void ServerClient::on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar* member, GVariant* params, gpointer self) {
  static_cast<ServerClient*>(self)->server_signal(sender, member, params);
}

void ServerClient::server_signal(const gchar* sender, const gchar* member, GVariant* params) {
  // These are filled under the lock and used after it, so the action handler runs without m_ held
  // and may call back into this client.
  std::string key;
  Request request;
  std::string token;
  {
    std::lock_guard lock(m_);
    // Only the server that showed our notifications speaks for them.
    if (sender == nullptr || owner_.empty() || owner_ != sender) return;
    guint32 server_id = 0;
    // Captures server_id by reference, so it is to be called only after g_variant_get has filled
    // that in, and with the lock held.
    auto ours = [&] {
      return std::find_if(shown_.begin(), shown_.end(),
                          [&](const Shown& s) { return s.server_id == server_id; });
    };
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t lifetime_us = std::chrono::microseconds(kTokenLifetime).count();
    // Done on each signal from the server before tokens are stored or matched, so an expired one
    // is never handed out. A token exactly 10,000,000 microseconds old still stays; one
    // microsecond more and it goes.
    std::erase_if(tokens_, [&](const Token& t) { return now - t.received_us > lifetime_us; });
    // The type is checked before unpacking, because g_variant_get requires the value to match its
    // format.
    if (std::strcmp(member, "NotificationClosed") == 0 &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(params, "(uu)", &server_id, &reason);
      if (auto it = ours(); it != shown_.end()) shown_.erase(it);
      std::erase_if(tokens_, [&](const Token& t) { return t.server_id == server_id; });
      return;
    }
    if (std::strcmp(member, "ActivationToken") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      const gchar* text = nullptr;
      g_variant_get(params, "(u&s)", &server_id, &text);
      if (ours() == shown_.end() || *text == '\0') return;
      // One token at most for each notification, the newest. When eight others are already
      // waiting, the oldest at the front makes room.
      std::erase_if(tokens_, [&](const Token& t) { return t.server_id == server_id; });
      if (tokens_.size() >= kTokensKept) tokens_.erase(tokens_.begin());
      tokens_.push_back(Token{server_id, text, now});
      return;
    }
    if (std::strcmp(member, "ActionInvoked") != 0 || !g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      return;
    }
    const gchar* invoked = nullptr;
    g_variant_get(params, "(u&s)", &server_id, &invoked);
    auto it = ours();
    if (it == shown_.end()) return;
    key = invoked;
    // A copy, since another thread may remove the entry through close once the lock is gone. The
    // entry itself stays until the notification is closed.
    request = it->request;
    // The token is for this one action only.
    auto t = std::find_if(tokens_.begin(), tokens_.end(),
                          [&](const Token& k) { return k.server_id == server_id; });
    if (t != tokens_.end()) {
      token = std::move(t->token);
      tokens_.erase(t);
    }
  }
  if (on_action_) on_action_(key, request, token);
}

// Blocks the calling thread and uses no callback, so in_flight_, which belongs to the loop thread,
// is not touched.
bool ServerClient::answers() {
  VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kBusName, kPath, kInterface, "GetCapabilities",
                                               nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                               timeout_ms(), nullptr, nullptr));
  return reply != nullptr;
}

std::optional<std::string> ServerClient::server_information_failure() {
  ErrorOut error;
  VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kBusName, kPath, kInterface,
                                               "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                                               G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr, error.out()));
  if (reply) return std::nullopt;
  return std::string(error.message());
}

std::vector<Request> ServerClient::shown() {
  std::lock_guard lock(m_);
  std::vector<Request> out;
  out.reserve(shown_.size());
  for (const auto& s : shown_) out.push_back(s.request);
  return out;
}

// The entries go before the server is asked, so an action still on its way for one of them is
// ignored. The calls are sent without the lock and without a callback: a failure goes unnoticed,
// and in_flight_ does not count them.
void ServerClient::close(const std::unordered_set<std::string>& ids) {
  std::vector<guint32> closing;
  {
    std::lock_guard lock(m_);
    std::erase_if(shown_, [&](const Shown& s) {
      if (ids.count(s.request.id) == 0) return false;
      closing.push_back(s.server_id);
      return true;
    });
  }
  for (guint32 id : closing) {
    g_dbus_connection_call(bus_.get(), kBusName, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms(), nullptr,
                           nullptr, nullptr);
  }
}

}  // namespace mirelo::notify
