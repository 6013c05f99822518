#pragma once
// The desktop's colour scheme, followed live and handed to the toolkit, which WebKitGTK reads
// for the page's `prefers-color-scheme`. The source is the desktop portal's appearance setting
// (org.freedesktop.appearance color-scheme); without a portal, or when it states no preference,
// the GTK theme decides. Reduced motion needs no relay: GTK's gtk-enable-animations comes from
// the desktop and WebKitGTK follows it for `prefers-reduced-motion`.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/glib_ptr.h"

namespace mirelo::framework {

// The portal's color-scheme values: 0 no preference, 1 dark, 2 light.
inline constexpr std::uint32_t kPortalPreferDark = 1;
inline constexpr std::uint32_t kPortalPreferLight = 2;

// Whether a GTK theme name names a dark variant ("Adwaita-dark", "Yaru:dark").
bool theme_is_dark(const std::string& theme_name);

// The scheme to show: the portal's stated preference first, else the GTK theme's.
bool dark_wanted(std::optional<std::uint32_t> portal_scheme, bool theme_prefers_dark,
                 const std::string& theme_name);

// The color-scheme number inside a portal answer, however deeply it is wrapped in variants;
// nothing when it is not a number.
std::optional<std::uint32_t> portal_scheme_of(GVariant* value);

class AppearanceFollower {
 public:
  // Main thread, after the toolkit is up. Asks the portal asynchronously, each call bounded by
  // `bound`, and listens for its changes; until it answers the GTK theme decides.
  explicit AppearanceFollower(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
  ~AppearanceFollower();
  AppearanceFollower(const AppearanceFollower&) = delete;
  AppearanceFollower& operator=(const AppearanceFollower&) = delete;

  bool dark() const { return dark_; }

 private:
  void on_bus(GDBusConnection* bus);
  void read(const char* method);
  void on_read(GVariant* reply, const GError* error, const char* method);
  void set_portal(std::optional<std::uint32_t> scheme);
  void apply();

  std::chrono::milliseconds bound_;
  platform::GObjectPtr<GCancellable> cancel_;
  platform::GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  gulong theme_handler_ = 0;
  GtkSettings* settings_ = nullptr;  // the toolkit's default settings, never released
  bool theme_prefers_dark_ = false;  // the user's own setting, read before this class sets it
  std::optional<std::uint32_t> portal_;
  bool dark_ = false;
};

}  // namespace mirelo::framework
