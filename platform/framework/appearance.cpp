/*
 * Settles whether the application shows dark or light and writes the answer to GTK's prefer-dark
 * setting. The constructor applies the theme's answer at once, then asks for the session bus;
 * `on_bus` subscribes to changes and starts the first read. Portal values arrive through
 * `set_portal`, theme changes go straight to `apply`, and `apply` recomputes from the stored
 * inputs. The callbacks hold a bare pointer to the follower, so the destructor has to cancel and
 * disconnect them.
 */
#include "platform/framework/appearance.h"

#include <algorithm>
#include <cctype>

namespace mirelo::framework {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Only `text` is lowered, so `suffix` must already be lower case: "Yaru-DARK" matches "-dark", but
// nothing would match "-Dark".
bool ends_with_ci(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char want, char have) {
    return std::tolower(static_cast<unsigned char>(have)) == want;
  });
}

}  // namespace

bool theme_is_dark(const std::string& theme_name) {
  return ends_with_ci(theme_name, "-dark") || ends_with_ci(theme_name, ":dark");
}

bool dark_wanted(std::optional<std::uint32_t> portal_scheme, bool theme_prefers_dark,
                 const std::string& theme_name) {
  // An empty optional equals neither constant, so no answer, 0 and unknown numbers all fall
  // through to the theme.
  if (portal_scheme == kPortalPreferDark) return true;
  if (portal_scheme == kPortalPreferLight) return false;
  return theme_prefers_dark || theme_is_dark(theme_name);
}

std::optional<std::uint32_t> portal_scheme_of(GVariant* value) {
  if (value == nullptr) return std::nullopt;
  // The older Read wraps the value twice; a tuple reply once more.
  platform::VariantPtr current(g_variant_ref(value));
  // Four passes are just enough for the deepest expected reply. Read's answer goes tuple, variant,
  // variant, number, so the number is found at depth 3; ReadOne's is found at depth 2. The bound
  // also stops the unwrapping of a value nested deeper.
  for (int depth = 0; depth < 4; ++depth) {
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32) != FALSE) {
      return g_variant_get_uint32(current.get());
    }
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT) != FALSE) {
      current.reset(g_variant_get_variant(current.get()));
    } else if (g_variant_is_container(current.get()) != FALSE && g_variant_n_children(current.get()) == 1) {
      current.reset(g_variant_get_child_value(current.get(), 0));
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

AppearanceFollower::AppearanceFollower(std::chrono::milliseconds bound)
    : bound_(bound), cancel_(g_cancellable_new()), settings_(gtk_settings_get_default()) {
  if (settings_ != nullptr) {
    gboolean prefer = FALSE;
    // Must run before the first `apply`, which writes this same property. Read later, it could
    // return the follower's own dark answer, and the theme fallback would then stay dark.
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    theme_prefers_dark_ = prefer != FALSE;
    theme_handler_ = g_signal_connect(settings_, "notify::gtk-theme-name",
                                      G_CALLBACK(+[](GtkSettings*, GParamSpec*, gpointer self) {
                                        static_cast<AppearanceFollower*>(self)->apply();
                                      }),
                                      this);
  }
  apply();
  g_bus_get(
      G_BUS_TYPE_SESSION, cancel_.get(),
      +[](GObject*, GAsyncResult* result, gpointer self) {
        platform::ErrorOut error;
        GDBusConnection* bus = g_bus_get_finish(result, error.out());
        // `self` may be used only after this check, since a cancelled request can complete when
        // the follower is already gone.
        if (bus == nullptr) return;  // cancelled, or no session bus: the theme decides
        static_cast<AppearanceFollower*>(self)->on_bus(bus);
      },
      this);
}

AppearanceFollower::~AppearanceFollower() {
  // Pending bus and portal calls still complete after this, but with a cancelled error, on which
  // their callbacks return without touching the follower.
  g_cancellable_cancel(cancel_.get());
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  if (settings_ != nullptr && theme_handler_ != 0) g_signal_handler_disconnect(settings_, theme_handler_);
}

void AppearanceFollower::on_bus(GDBusConnection* bus) {
  bus_.reset(bus);
  // Subscribing before the read leaves no gap in which a change could go unnoticed. The namespace
  // is matched as the signal's first argument.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
          gpointer self) {
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")) == FALSE) return;
        const char* name_space = nullptr;
        const char* key = nullptr;
        GVariant* raw = nullptr;
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw);
        platform::VariantPtr value(raw);
        // The subscription does not filter on the key, so changes to other keys of the namespace
        // arrive here too.
        if (g_strcmp0(name_space, kNamespace) != 0 || g_strcmp0(key, kKey) != 0) return;
        static_cast<AppearanceFollower*>(self)->set_portal(portal_scheme_of(value.get()));
      },
      this, nullptr);
  read("ReadOne");
}

void AppearanceFollower::read(const char* method) {
  // Carries the method name to `on_read`, which needs it to choose a fallback. The pointer is
  // kept, not the text, so callers must pass a string that outlives the call, such as a literal.
  struct Call {
    AppearanceFollower* self;
    const char* method;
  };
  g_dbus_connection_call(
      bus_.get(), kPortalName, kPortalPath, kSettingsInterface, method,
      g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<int>(bound_.count()), cancel_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        platform::ErrorOut error;
        platform::VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE) return;
        call->self->on_read(reply.get(), *error.out(), call->method);
      },
      new Call{this, method});  // NOLINT(cppcoreguidelines-owning-memory): released by the callback
}

void AppearanceFollower::on_read(GVariant* reply, const GError* error, const char* method) {
  if (reply != nullptr) {
    set_portal(portal_scheme_of(reply));
    return;
  }
  // A portal older than ReadOne still answers the deprecated Read.
  if (error != nullptr && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) != FALSE &&
      g_strcmp0(method, "ReadOne") == 0) {
    // Runs at most once per read: the second call carries "Read", which fails the name test above.
    // Other errors leave `portal_` as it was.
    read("Read");
  }
}

void AppearanceFollower::set_portal(std::optional<std::uint32_t> scheme) {
  portal_ = scheme;
  apply();
}

void AppearanceFollower::apply() {
  std::string theme;
  if (settings_ != nullptr) {
    gchar* name = nullptr;
    g_object_get(settings_, "gtk-theme-name", &name, nullptr);
    platform::GCharPtr owned(name);
    if (owned) theme = owned.get();
  }
  dark_ = dark_wanted(portal_, theme_prefers_dark_, theme);
  if (settings_ == nullptr) return;
  gboolean current = FALSE;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &current, nullptr);
  // Writes only on a difference, so a theme change that leaves the answer the same does not notify
  // the setting's listeners again.
  if ((current != FALSE) != dark_) {
    g_object_set(settings_, "gtk-application-prefer-dark-theme", dark_ ? TRUE : FALSE, nullptr);
  }
}

}  // namespace mirelo::framework
