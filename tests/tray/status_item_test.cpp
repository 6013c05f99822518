// The tray icon as a panel sees it: registration with the desktop's watcher, the exported menu,
// clicks_, the label and title, and an item that outlives its host.

#include "platform/tray/status_item.h"

#include <gtest/gtest.h>

#include "tests/tray/bus_fixture.h"

namespace mirelo::tray {
namespace {

using test::call;
using test::FakeWatcher;
using test::get_property;
using test::pump_until;
using test::read_menu;

constexpr const char* kItem = "/StatusNotifierItem";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuIface = "com.canonical.dbusmenu";

// The item lives on the app connection and the test acts as the panel from the host connection, so
// what is checked has crossed the bus. The callbacks hold `this`; the tests keep their items in
// local variables, which are gone before the fixture is.
class StatusItemTest : public ::testing::Test {
 protected:
  // A failed creation is reported with its error text and still returns null: gtest's ASSERT
  // macros can't be used in a function that returns a value.
  std::unique_ptr<StatusItem> make() {
    StatusItemEvents events;
    events.menu_clicked = [this](const std::string& id) { clicks_.push_back(id); };
    events.activated = [this] { ++activations_; };
    std::string error;
    auto item = StatusItem::create(bus_.app.get(), {"test-tray", "Mirelo", "test-symbolic", "/opt/icons"},
                                   events, &error);
    EXPECT_TRUE(item) << error;
    return item;
  }

  std::string string_property(const StatusItem& item, const char* name) {
    auto v = get_property(bus_.host.get(), item.bus_name(), kItem, kItemIface, name);
    return v ? g_variant_get_string(v.get(), nullptr) : "<none>";
  }

  // The arguments are the row's id, the event name, a data value and a timestamp; the tests vary
  // the first two. They look at clicks_ straight afterwards, so they depend on the event having
  // been handled when call() returns.
  void click(const StatusItem& item, gint32 id, const char* event = "clicked") {
    call(bus_.host.get(), item.bus_name(), "/MenuBar", kMenuIface, "Event",
         g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0U));
  }

  test::PrivateBus bus_;
  std::vector<std::string> clicks_;
  int activations_ = 0;
};

// Rows get numeric ids on the bus by position, starting at 1: the header is 1, the first separator
// 2, tray-item-0 is 3, tray-open 6 and tray-quit 7. The click tests use these numbers, so a change
// of order here changes what they click.
Menu sample_menu() {
  return {action("tray-header", "2 tasks left today", false),
          separator(),
          action("tray-item-0", "09:00  stand_up"),
          action("tray-item-1", "All day  <b>rent</b>\nnow"),
          separator(),
          action("tray-open", "Open Mirelo"),
          action("tray-quit", "Quit Mirelo")};
}

TEST_F(StatusItemTest, RegistersWithTheWatcherThatIsThereAndAgainWhenItComesBack) {
  FakeWatcher watcher(bus_.host.get());
  watcher.appear();
  auto item = make();
  ASSERT_TRUE(pump_until([&] { return item->registered(); }));
  ASSERT_EQ(watcher.registrations.size(), 1U);
  EXPECT_EQ(watcher.registrations[0].service, item->bus_name());
  EXPECT_EQ(watcher.registrations[0].sender, item->bus_name());

  watcher.leave();
  // Waiting for the loss first matters: otherwise the wait after the second appear() could succeed
  // at once on the old registration.
  ASSERT_TRUE(pump_until([&] { return !item->registered(); }));
  watcher.appear();
  ASSERT_TRUE(pump_until([&] { return item->registered(); }));
  EXPECT_EQ(watcher.registrations.size(), 2U);
}

TEST_F(StatusItemTest, WithoutAHostTheItemKeepsItsMenuAndRegistersOnceOneStarts) {
  auto item = make();
  item->set_menu(sample_menu());
  item->set_label("2");
  // There is no event to wait for when nothing should happen, so the loop is turned a fixed number
  // of times without blocking, which gives a wrong registration the chance to show.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(item->registered());

  FakeWatcher watcher(bus_.host.get());
  watcher.appear();
  ASSERT_TRUE(pump_until([&] { return item->registered(); }));
  // The menu and label were set before any watcher existed, and must be readable without being set
  // again.
  EXPECT_EQ(read_menu(bus_.host.get(), item->bus_name()).size(), sample_menu().size());
  EXPECT_EQ(string_property(*item, "XAyatanaLabel"), "2");
}

TEST_F(StatusItemTest, ThePropertiesAPanelReads) {
  auto item = make();
  EXPECT_EQ(string_property(*item, "Id"), "test-tray");
  EXPECT_EQ(string_property(*item, "IconName"), "test-symbolic");
  EXPECT_EQ(string_property(*item, "IconThemePath"), "/opt/icons");
  EXPECT_EQ(string_property(*item, "Status"), "Active");
  auto menu = get_property(bus_.host.get(), item->bus_name(), kItem, kItemIface, "Menu");
  // A property that can't be read comes back null, so this is asserted before the value is
  // unpacked.
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/MenuBar");
  auto is_menu = get_property(bus_.host.get(), item->bus_name(), kItem, kItemIface, "ItemIsMenu");
  ASSERT_TRUE(is_menu);
  EXPECT_TRUE(g_variant_get_boolean(is_menu.get()));
  auto version = get_property(bus_.host.get(), item->bus_name(), "/MenuBar", kMenuIface, "Version");
  ASSERT_TRUE(version);
  EXPECT_EQ(g_variant_get_uint32(version.get()), 3U);
}

TEST_F(StatusItemTest, TheMenuIsExportedRowByRowWithPlainLabels) {
  auto item = make();
  guint32 before = 0;
  // The last argument receives the layout's revision. It has to grow with a new menu, since a
  // panel compares revisions to tell whether its copy is out of date.
  read_menu(bus_.host.get(), item->bus_name(), &before);
  item->set_menu(sample_menu());
  guint32 after = 0;
  const auto rows = read_menu(bus_.host.get(), item->bus_name(), &after);
  EXPECT_GT(after, before);
  ASSERT_EQ(rows.size(), 7U);
  EXPECT_EQ(rows[0].label, "2 tasks left today");
  EXPECT_FALSE(rows[0].enabled);
  EXPECT_EQ(rows[1].type, "separator");
  // "_" doubled so it is not a mnemonic; markup and a line break stay plain text on one row.
  EXPECT_EQ(rows[2].label, "09:00  stand__up");
  EXPECT_TRUE(rows[2].enabled);
  EXPECT_EQ(rows[3].label, "All day  <b>rent</b> now");
  EXPECT_EQ(rows[4].type, "separator");
  EXPECT_EQ(rows[5].label, "Open Mirelo");
  EXPECT_EQ(rows[6].label, "Quit Mirelo");

  std::string error;
  // Asks for the layout below row 99, which doesn't exist, with no depth limit (-1) and an empty
  // list of property names. The answer must be an error, not an empty layout.
  EXPECT_FALSE(call(bus_.host.get(), item->bus_name(), "/MenuBar", kMenuIface, "GetLayout",
                    g_variant_new("(ii@as)", 99, -1, g_variant_new_strv(nullptr, 0)), &error));
  EXPECT_NE(error.find("unknown menu id"), std::string::npos);
}

TEST_F(StatusItemTest, ALayoutChangeIsAnnounced) {
  auto item = make();
  guint32 announced = 0;
  // The callback is a plain C function pointer, so the lambda captures nothing and gets
  // `announced` through the user data. That points at a local variable, hence the unsubscribe
  // before the test returns. The revision is what gets stored, and any value but 0 shows that the
  // signal came.
  const guint sub = g_dbus_connection_signal_subscribe(
      bus_.host.get(), item->bus_name().c_str(), kMenuIface, "LayoutUpdated", "/MenuBar", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         gpointer data) { g_variant_get(params, "(ui)", static_cast<guint32*>(data), nullptr); },
      &announced, nullptr);
  // A round trip on the panel's connection: the bus_ has its match rule before anything is sent.
  string_property(*item, "Id");
  item->set_menu(sample_menu());
  EXPECT_TRUE(pump_until([&] { return announced != 0; }));
  g_dbus_connection_signal_unsubscribe(bus_.host.get(), sub);
}

// Four events must be dropped without a trace: a disabled row, a separator, an unknown id and an
// event other than "clicked". The two valid ones arrive in order, under the ids given in
// sample_menu().
TEST_F(StatusItemTest, OnlyClicksOnEnabledItemsReachTheHandler) {
  auto item = make();
  item->set_menu(sample_menu());
  click(*item, 1);             // the disabled header
  click(*item, 2);             // a separator
  click(*item, 99);            // no such row
  click(*item, 3, "hovered");  // not a click
  click(*item, 3);
  click(*item, 7);
  EXPECT_EQ(clicks_, (std::vector<std::string>{"tray-item-0", "tray-quit"}));

  // One batch with a known and an unknown row: 6 must still be clicked, and 42 comes back in the
  // reply's list of ids that were not found.
  auto reply =
      call(bus_.host.get(), item->bus_name(), "/MenuBar", kMenuIface, "EventGroup",
           g_variant_new_parsed("([(6, 'clicked', <0>, uint32 0), (42, 'clicked', <0>, uint32 0)],)"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(clicks_.back(), "tray-open");
  GVariant* errors = g_variant_get_child_value(reply.get(), 0);
  // g_variant_get_child_value returns a new reference, which is released here.
  const platform::VariantPtr owned(errors);
  ASSERT_EQ(g_variant_n_children(errors), 1U);
  gint32 bad = 0;
  g_variant_get_child(errors, 0, "i", &bad);
  EXPECT_EQ(bad, 42);
}

// The activation is counted once, and a scroll on the icon must leave the count as it is.
TEST_F(StatusItemTest, AMiddleClickActivates) {
  auto item = make();
  call(bus_.host.get(), item->bus_name(), kItem, kItemIface, "SecondaryActivate",
       g_variant_new("(ii)", 0, 0));
  EXPECT_EQ(activations_, 1);
  call(bus_.host.get(), item->bus_name(), kItem, kItemIface, "Scroll", g_variant_new("(is)", 1, "vertical"));
  EXPECT_EQ(activations_, 1);
}

TEST_F(StatusItemTest, LabelAndTitleAreReadAndAnnounced) {
  auto item = make();
  std::string announced;
  const guint sub = g_dbus_connection_signal_subscribe(
      bus_.host.get(), item->bus_name().c_str(), kItemIface, "XAyatanaNewLabel", kItem, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         gpointer data) {
        const char* label = nullptr;
        // "&s" lends a pointer into `params`, so the text is copied into the string before the
        // callback returns.
        g_variant_get(params, "(&s&s)", &label, nullptr);
        *static_cast<std::string*>(data) = label;
      },
      &announced, nullptr);
  // The same round trip as in ALayoutChangeIsAnnounced: a signal sent before the match rule is in
  // place would be missed.
  string_property(*item, "Id");
  item->set_label("15");
  item->set_title("15 tasks left today");
  EXPECT_TRUE(pump_until([&] { return announced == "15"; }));
  EXPECT_EQ(string_property(*item, "XAyatanaLabel"), "15");
  EXPECT_EQ(string_property(*item, "Title"), "15 tasks left today");
  item->set_label("");
  EXPECT_EQ(string_property(*item, "XAyatanaLabel"), "");
  g_dbus_connection_signal_unsubscribe(bus_.host.get(), sub);
}

TEST_F(StatusItemTest, AnItemGoneWhileItsRegistrationIsUnderwayLeavesNothingBehind) {
  FakeWatcher watcher(bus_.host.get());
  watcher.appear();
  auto item = make();
  // Taken before the reset, because the checks below need the name after the item is gone.
  const std::string name = item->bus_name();
  item.reset();
  // The registration's answer arrives after the item is gone; the sanitizer build sees it if it
  // reaches the freed item.
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  // The name belongs to the app connection, which is still open, so a failed read means that the
  // object was removed and not that its owner left the bus.
  EXPECT_FALSE(get_property(bus_.host.get(), name, kItem, kItemIface, "Id"));
  EXPECT_FALSE(get_property(bus_.host.get(), name, "/MenuBar", kMenuIface, "Version"));
  // Its objects are gone from the connection, so a new item takes their places and registers.
  auto again = make();
  ASSERT_TRUE(again);
  EXPECT_TRUE(pump_until([&] { return again->registered(); }));
  EXPECT_EQ(string_property(*again, "Id"), "test-tray");
}

// Underscores are doubled one by one, so "a_b__c" becomes "a__b____c". Each control character or
// line separator turns into one space, which is why "\r\n" leaves two, and each invalid byte
// becomes U+FFFD. A text of 120 characters stays whole; one of 130 keeps its first 120 and gains
// an ellipsis.
TEST(MenuLabel, MakesAnyTextAPlainOneLineLabel) {
  const std::string long_title(130, 'x');
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"a_b__c", "a__b____c"},
      {"<i>&amp;</i>", "<i>&amp;</i>"},
      {"tab\there\r\nend", "tab here  end"},
      {"bad \xff\xfe bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
      {"c1\xC2\x85 and sep\xE2\x80\xA8", "c1  and sep "},
      {long_title, std::string(120, 'x') + "\u2026"},
      {std::string(120, 'y'), std::string(120, 'y')},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_label(c.in), c.out) << c.in;
  // Code points, not bytes: 121 Chinese characters are cut after 120.
  std::string zh;
  for (int i = 0; i < 121; ++i) zh += "件";
  const std::string cut = menu_label(zh);
  // The character and the ellipsis each take 3 bytes in UTF-8: 120 * 3 + 3 = 363.
  EXPECT_EQ(cut.size(), 120U * 3 + 3);
}

}  // namespace
}  // namespace mirelo::tray
