// `tray_update` and the tray menu of the host: the payload's argument check, the header and the
// rows, the count beside the icon, and the clicks.

#include "src/tray.h"

#include <gtest/gtest.h>

#include "src/commands.h"
#include "src/lang.h"
#include "tests/tray/bus_fixture.h"

namespace mirelo::tray_host {
namespace {

namespace test = tray::test;
using test::read_menu;

// The texts in the process's UI language (tests run in either).
std::string text(std::string_view zh, std::string_view en) { return lang::tr(zh, en); }

// read_payload answers either a TrayPayload or a refusal text, and the refusal is compared whole,
// prefix included. The cases pin the limits and the order of the checks: 4294967295, the largest
// unsigned 32-bit value, passes and 4294967296 does not; 3.0 counts as whole; -0.5 is refused for
// its fraction, not its sign.
TEST(TrayPayload, TheArgumentCheck) {
  const struct {
    const char* json;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {R"({"count": 2, "items": ["a", "b"], "extra": true})", nullptr},
      {R"({"count": 4294967295, "items": []})", nullptr},
      {R"({"count": 3.0, "items": []})", nullptr},
      {R"({"items": []})", "payload.count is missing"},
      {R"({"count": 1})", "payload.items is missing"},
      {R"({"count": -1, "items": []})", "payload.count is negative"},
      {R"({"count": -0.5, "items": []})", "payload.count is not a whole number"},
      {R"({"count": 1.5, "items": []})", "payload.count is not a whole number"},
      {R"({"count": 4294967296, "items": []})", "payload.count is above 4294967295"},
      {R"({"count": 1e300, "items": []})", "payload.count is above 4294967295"},
      {R"({"count": "1", "items": []})", "payload.count must be a number"},
      {R"({"count": 1, "items": "a"})", "payload.items must be a list"},
      {R"({"count": 1, "items": ["a", 2]})", "payload.items must hold texts"},
      {R"({"count": 1, "items": [null]})", "payload.items must hold texts"},
      {R"([1, []])", "payload must be an object"},
  };
  for (const auto& c : cases) {
    const auto read = read_payload(Json::parse(c.json));
    if (c.refusal == nullptr) {
      EXPECT_TRUE(std::holds_alternative<TrayPayload>(read)) << c.json;
    } else {
      // Stops the test here on the wrong alternative, as std::get below would throw.
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.json;
      EXPECT_EQ(std::get<std::string>(read),
                std::string("invalid args for command tray_update: ") + c.refusal)
          << c.json;
    }
  }
  Json many = Json::object();
  many["count"] = 1;
  many["items"] = Json::array();
  for (std::size_t i = 0; i < 10000; ++i) many["items"].push_back("line");
  const auto refused = read_payload(many);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("more than 64 lines"), std::string::npos);
}

// English takes the singular for 1 alone; the largest count shows that the number is printed as
// unsigned.
TEST(TrayMenu, HeaderByCount) {
  EXPECT_EQ(header_text(0), text("今天没有待办了", "All done for today"));
  EXPECT_EQ(header_text(1), text("今天还剩 1 件", "1 task left today"));
  EXPECT_EQ(header_text(15), text("今天还剩 15 件", "15 tasks left today"));
  EXPECT_EQ(header_text(4294967295U), text("今天还剩 4294967295 件", "4294967295 tasks left today"));
}

// Without lines the menu is header, separator, open and quit: 4 rows. Lines go in after the first
// separator and bring a second one after them, so two lines give 4 + 2 + 1 = 7 rows, with ids
// counted from tray-item-0.
TEST(TrayMenu, RowsWithAndWithoutLines) {
  using Kind = tray::MenuItem::Kind;
  const auto bare = tray_menu("1 task left today", {});
  ASSERT_EQ(bare.size(), 4U);
  EXPECT_EQ(bare[0].id, "tray-header");
  EXPECT_FALSE(bare[0].enabled);
  EXPECT_EQ(bare[1].kind, Kind::Separator);
  EXPECT_EQ(bare[2].id, "tray-open");
  EXPECT_EQ(bare[2].title, text("打开 Mirelo", "Open Mirelo"));
  EXPECT_EQ(bare[3].id, "tray-quit");
  EXPECT_EQ(bare[3].title, text("退出 Mirelo", "Quit Mirelo"));

  const auto full = tray_menu("All done for today", {"2 overdue", "09:00  call"});
  ASSERT_EQ(full.size(), 7U);
  EXPECT_EQ(full[1].kind, Kind::Separator);
  EXPECT_EQ(full[2].id, "tray-item-0");
  EXPECT_EQ(full[2].title, "2 overdue");
  EXPECT_EQ(full[3].id, "tray-item-1");
  EXPECT_TRUE(full[3].enabled);
  EXPECT_EQ(full[4].kind, Kind::Separator);
}

// Runs the command against a tray on a private bus and reads the result back as a panel would. The
// tray is installed and removed through free functions, so TearDown calls shutdown() to end one
// test's icon before the next test; bus_ is still alive then, because members are destroyed after
// TearDown.
class TrayUpdateTest : public ::testing::Test {
 protected:
  void TearDown() override { shutdown(); }

  // Looks up the command, checks the arguments, then runs the body in place. A refusal becomes a
  // failed Response, so callers see it in the same form as a failure of the body. std::get throws
  // if the command is registered with another kind of body.
  framework::Response update(const char* payload_json) {
    const auto* spec = table_.find("tray_update");
    const Json args = {{"payload", Json::parse(payload_json)}};
    const std::string refused = framework::check_args(*spec, args);
    if (!refused.empty()) return framework::Response::failure(refused);
    return std::get<framework::AtOnceBody>(spec->body)(args);
  }

  std::string label(const std::string& bus_name) {
    auto v = test::get_property(bus_.host.get(), bus_name, "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", "XAyatanaLabel");
    return v ? g_variant_get_string(v.get(), nullptr) : "<none>";
  }

  std::string bus_name() const { return g_dbus_connection_get_unique_name(bus_.app.get()); }

  // table_ is built from pool_ and data_file_, so both must stay declared before it.
  framework::Pool pool_{1};
  framework::SerialWorker data_file_{"test-data"};
  framework::CommandTable table_ = command_table(pool_, data_file_);
  test::PrivateBus bus_;
};

TEST_F(TrayUpdateTest, WithoutAnIconItFailsWithTheIconText) {
  const auto r = update(R"({"count": 1, "items": []})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, text("托盘图标不存在", "Tray icon not found"));
}

TEST_F(TrayUpdateTest, StartsLoadingThenShowsEachPayload) {
  ASSERT_EQ(install_on(bus_.app.get(), {}), "");
  auto rows = read_menu(bus_.host.get(), bus_name());
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0].label, text("正在载入…", "Loading…"));
  EXPECT_EQ(label(bus_name()), "");

  std::string many = R"({"count": 15, "items": [)";
  // Each entry ends in a comma, and the text added after the loop is the 13th item, which closes
  // the list.
  for (int i = 0; i < 12; ++i) many += "\"09:00  t_" + std::to_string(i) + "\",";
  many += R"("…and 3 more"]})";
  ASSERT_TRUE(update(many.c_str()).ok);
  rows = read_menu(bus_.host.get(), bus_name());
  // 13 lines, the header, two separators, open and quit make 18 rows; the lines fill rows 2 to 14.
  ASSERT_EQ(rows.size(), 18U);
  EXPECT_EQ(rows[0].label, text("今天还剩 15 件", "15 tasks left today"));
  // The exported label doubles the underscore, so t_0 is read back as t__0.
  EXPECT_EQ(rows[2].label, "09:00  t__0");
  EXPECT_EQ(rows[14].label, "…and 3 more");
  EXPECT_EQ(label(bus_name()), "15");

  // Count 0 with overdue lines: no number beside the icon.
  ASSERT_TRUE(update(R"({"count": 0, "items": ["2 overdue"]})").ok);
  rows = read_menu(bus_.host.get(), bus_name());
  ASSERT_EQ(rows.size(), 6U);
  EXPECT_EQ(rows[0].label, text("今天没有待办了", "All done for today"));
  EXPECT_EQ(rows[2].label, "2 overdue");
  EXPECT_EQ(label(bus_name()), "");
}

// The bad payloads fail on the upper limit, the sign, an item's type and the payload's own type. A
// refusal that had already changed something would show in the row or the label left by the first
// payload.
TEST_F(TrayUpdateTest, ARefusedPayloadLeavesTheTrayAsItWas) {
  ASSERT_EQ(install_on(bus_.app.get(), {}), "");
  ASSERT_TRUE(update(R"({"count": 1, "items": ["10:00  walk"]})").ok);
  for (const char* bad : {R"({"count": 4294967296, "items": []})", R"({"count": -1, "items": []})",
                          R"({"count": 1, "items": [1]})", R"("text")"}) {
    EXPECT_FALSE(update(bad).ok) << bad;
  }
  const auto rows = read_menu(bus_.host.get(), bus_name());
  ASSERT_EQ(rows.size(), 6U);
  EXPECT_EQ(rows[2].label, "10:00  walk");
  EXPECT_EQ(label(bus_name()), "1");
}

}  // namespace
}  // namespace mirelo::tray_host
