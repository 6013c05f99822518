// The colour scheme the window follows: the rule, a fake desktop portal on a private bus with its
// live changes, and what WebKitGTK's media queries make of the toolkit settings.

#include "platform/framework/appearance.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/common/glib_ptr.h"

namespace mirelo::framework {
namespace {

using std::chrono::milliseconds;

// A portal value of 1 means dark and 2 means light, whatever the theme says. With 0, an unknown
// number such as 7, or no portal, either the prefer-dark setting or a dark variant in the theme's
// name is enough. The variant is a suffix after "-" or ":" in either case, so "Breeze-Dark" counts
// and "Darkly" does not.
TEST(Appearance, ThePortalsPreferenceFirstThenTheGtkTheme) {
  struct Case {
    std::optional<std::uint32_t> portal;
    const char* theme;
    bool prefer_dark;
    bool dark;
  } cases[] = {
      {1, "Adwaita", false, true},
      {2, "Adwaita-dark", true, false},
      {0, "Adwaita", false, false},
      {0, "Adwaita", true, true},
      {0, "Adwaita-dark", false, true},
      {std::nullopt, "Yaru:dark", false, true},
      {std::nullopt, "Darkly", false, false},
      {7, "Breeze-Dark", false, true},
      {std::nullopt, "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dark_wanted(c.portal, c.prefer_dark, c.theme), c.dark)
        << (c.portal ? std::to_string(*c.portal) : "none") << " " << c.prefer_dark << " " << c.theme;
  }
}

// The number may arrive bare, in a variant, in a reply tuple, or in a variant within a variant,
// which is how the fake portal's Read answers below. Only an unsigned 32-bit number is accepted;
// "<int32 1>" gives no value although the digit fits.
TEST(Appearance, ReadsTheNumberHoweverThePortalWrapsIt) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"uint32 1", 1},        {"<uint32 2>", 2},          {"(<uint32 1>,)", 1},
      {"(<<uint32 2>>,)", 2}, {"<'dark'>", std::nullopt}, {"(<int32 1>,)", std::nullopt},
  };
  for (const Case& c : cases) {
    // g_variant_parse returns a full reference, not a floating one, so the owning pointer can take
    // it as it is.
    platform::VariantPtr value(g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr));
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(portal_scheme_of(value.get()), c.value) << c.text;
  }
}

// Waits for a condition while keeping the default main context running, since D-Bus replies,
// signals and WebKit callbacks are delivered there. The condition is tested before the clock, so
// one that already holds succeeds without a single iteration. The bound is looked at only between
// rounds, and a slow callback can overrun it.
bool run_until(const std::function<bool()>& done, milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Dispatches everything that is ready without blocking, then falls through to test the
    // condition again.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Reads back the toolkit setting that shows what the follower has decided; tests compare this
// visible effect as well as the follower's own answer.
bool toolkit_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// The desktop portal's settings interface with one value; `old` answers only the deprecated Read.
class FakePortal {
 public:
  // The object is registered before the name is requested, so a client that sees the name finds
  // the interface already answering. Owning the name completes later, from the main loop, which is
  // why the test waits for `acquired`.
  FakePortal(GDBusConnection* bus, bool old) : bus_(bus), old_(old) {
    static const char* const kXml =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable kVtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakePortal*>(data);
          // Counted before the old-portal check, so a ReadOne that is turned down counts as a call
          // too.
          ++self->calls;
          // The unknown-method error is the caller's cue to try Read instead.
          if (self->old_ && g_strcmp0(method, "ReadOne") == 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "no");
            return;
          }
          // Read wraps the number once more than ReadOne: with value 1 the replies are (<<uint32
          // 1>>,) and (<uint32 1>,). The new variants are floating, so each container takes over
          // the one put into it.
          GVariant* inner = g_variant_new_uint32(self->value);
          if (g_strcmp0(method, "Read") == 0) inner = g_variant_new_variant(inner);
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", inner));
        },
        nullptr,
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                                      info->interfaces[0], &kVtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go now.
    g_dbus_node_info_unref(info);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer data) {
          static_cast<FakePortal*>(data)->acquired = true;
        },
        nullptr, this, nullptr);
  }
  // Both registrations carry `this`, so they must end with the object. Giving up the name also
  // lets the next portal in the loop own it.
  ~FakePortal() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
  }
  // The value is stored before the signal goes out, so a client that reads again on hearing it
  // gets the same number.
  void change(std::uint32_t scheme) {
    value = scheme;
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
        nullptr);
  }

  std::uint32_t value = 1;
  int calls = 0;
  bool acquired = false;

 private:
  GDBusConnection* bus_;
  bool old_;
  guint registration_ = 0;
  guint owner_ = 0;
};

TEST(Appearance, FollowsAFakePortalLiveAndFallsBackWithoutOne) {
  // First the display: the private bus takes DISPLAY out of the environment.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Copied into a string, because the pointer from g_getenv need not survive later changes to the
  // environment.
  const std::string display = g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "";
  platform::GObjectPtr<GTestDBus> test_bus(g_test_dbus_new(G_TEST_DBUS_NONE));
  g_test_dbus_up(test_bus.get());
  if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
  // A light theme and no dark preference to start from, so the first switch to dark can only come
  // from the portal's value of 1.
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme",
               FALSE, nullptr);
  {
    // The scope drops this connection before g_test_dbus_down, which waits for the shared session
    // connection to be released.
    platform::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(bus);
    for (const bool old : {false, true}) {
      FakePortal portal(bus.get(), old);
      // Without this wait the follower could ask before anyone owns the name and find no portal.
      ASSERT_TRUE(run_until([&] { return portal.acquired; }, milliseconds(5000)));
      AppearanceFollower follower;
      EXPECT_TRUE(run_until([] { return toolkit_dark(); }, milliseconds(5000))) << "old " << old;
      portal.change(kPortalPreferLight);
      EXPECT_TRUE(run_until([] { return !toolkit_dark(); }, milliseconds(5000))) << "old " << old;
      portal.change(kPortalPreferDark);
      EXPECT_TRUE(run_until([] { return toolkit_dark(); }, milliseconds(5000))) << "old " << old;
      // No preference: the GTK theme decides, here a dark one, chosen while running.
      portal.change(0);
      // dark_wanted(0, true, "Adwaita") would be dark, so the setting switched on for the portal a
      // moment ago must not be taken for the user's own preference.
      EXPECT_TRUE(run_until([] { return !toolkit_dark(); }, milliseconds(5000))) << "old " << old;
      // The main loop is not run here: the new theme has to show in the follower's answer as soon
      // as g_object_set returns.
      g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
      EXPECT_TRUE(follower.dark()) << "old " << old;
      g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
      EXPECT_FALSE(follower.dark()) << "old " << old;
      // Shows that the portal really was asked, and the result did not come from the theme alone.
      EXPECT_GE(portal.calls, 1);
    }
  }
  {
    // No portal on the bus: the theme decides, and the bounded call does not hold anything up.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    // The condition below never holds, so run_until simply pumps for 400 ms, twice the follower's
    // 200 ms bound, giving a call without an answer time to end.
    AppearanceFollower follower(milliseconds(200));
    run_until([] { return false; }, milliseconds(400));
    EXPECT_FALSE(toolkit_dark());
  }
  g_test_dbus_down(test_bus.get());
  if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
}

// The page's media queries follow the toolkit's settings at once, without a reload.
TEST(Appearance, WebKitMediaQueriesFollowTheToolkitLive) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, "<meta name='color-scheme' content='light dark'><p>x</p>", "about:blank");
  ASSERT_TRUE(run_until([&] { return loaded; }, milliseconds(20000)));

  // Turns WebKit's asynchronous evaluation into a plain call by running the main loop until the
  // callback sets `done`. A script that fails leaves the answer empty, which matches neither
  // "true" nor "false".
  const auto query = [view](const char* media) {
    std::string answer;
    bool done = false;
    struct Out {
      std::string* answer;
      bool* done;
    } out{&answer, &done};
    // String() makes the boolean a text, so the caller compares against "true" or "false".
    const std::string script = std::string("String(matchMedia('") + media + "').matches)";
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          platform::GObjectPtr<JSCValue> value(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
          if (value) {
            platform::GCharPtr text(jsc_value_to_string(value.get()));
            *o->answer = text.get();
          }
          *o->done = true;
        },
        &out);
    run_until([&] { return done; }, milliseconds(10000));
    return answer;
  };
  // Asks again until the answer matches, since a changed setting reaches the page's process a
  // little later than g_object_set returns.
  const auto settles = [&](const char* media, const char* want) {
    return run_until([&] { return query(media) == want; }, milliseconds(5000));
  };
  GtkSettings* settings = gtk_settings_get_default();
  // Sets all three values explicitly, as an earlier test or the desktop may have left others
  // behind.
  g_object_set(settings, "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme", FALSE,
               "gtk-enable-animations", TRUE, nullptr);
  EXPECT_TRUE(settles("(prefers-color-scheme: dark)", "false"));
  // Switched on and off again on the same loaded page, so both directions are seen to arrive live.
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(settles("(prefers-color-scheme: dark)", "true"));
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_TRUE(settles("(prefers-color-scheme: dark)", "false"));
  // This query is the inverse of the GTK setting: animations enabled means no reduced motion.
  EXPECT_TRUE(settles("(prefers-reduced-motion: reduce)", "false"));
  g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  EXPECT_TRUE(settles("(prefers-reduced-motion: reduce)", "true"));
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  EXPECT_TRUE(settles("(prefers-reduced-motion: reduce)", "false"));
  // Destroying the window takes the web view inside it along.
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace mirelo::framework
