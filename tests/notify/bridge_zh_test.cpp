// The notification exports' own texts when the desktop speaks Chinese. The bridge decides its
// language once per process, so this column lives in a program of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "mrl_notif.h"
#include "platform/notify/centre.h"
#include "platform/notify/layout.h"

namespace mirelo::notify::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Runs during static initialisation, before main and so before a test can make the bridge settle
// on a language. SetUp asserts the result, so a failed setenv shows up there and not as a puzzling
// text mismatch.
const bool kChinese = [] { return setenv("LANGUAGE", "zh_CN", 1) == 0; }();

// Takes ownership: the bridge's text is copied and then released with std::free. Null reads as an
// empty string.
std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

void ignore_action(const char*) {}

class NotificationBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kChinese);
    setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    fs::create_directories(resources_ / "sounds");
    replace_layout(Layout{true, resources_});
    ASSERT_TRUE(mrl_notif_init(&ignore_action));
  }

  // Runs before the fixture's members are destroyed, so the centre is reset while its bus and
  // temporary directory still exist.
  void TearDown() override { reset_shared_centre(); }

  TempDir home_;
  fs::path resources_ = home_.path() / "share" / "app.mirelo.desktop";
  FakeServer server_;
};

TEST_F(NotificationBridge, SpeaksChineseWhenTheDesktopDoes) {
  // Cuts the clock to whole seconds before adding two, then converts to milliseconds: at
  // 1700000000.9 s this gives 1700000002000, 1.1 s ahead.
  const double soon = static_cast<double>((g_get_real_time() / 1'000'000 + 2) * 1000);
  const Json reminder = {{"id", "mrl.a.1.0"}, {"occId", "a"},          {"title", "浇花"},  {"body", "到点了"},
                         {"fireAt", soon},    {"timeSensitive", true}, {"sound", nullptr}, {"actions", true}};
  Json no_body = reminder;
  no_body["id"] = "mrl.b.1.0";
  no_body.erase("body");
  Json missing_sound = reminder;
  missing_sound["id"] = "mrl.c.1.0";
  // An hour later than the others, so this reminder cannot add a second Notify call to the one
  // awaited below.
  missing_sound["fireAt"] = soon + 3'600'000;
  missing_sound["sound"] = "mirelo_ripple.caf";

  const Json report =
      Json::parse(take(mrl_notif_schedule(Json::array({no_body, missing_sound, reminder}).dump().c_str())));

  ASSERT_EQ(report["errors"].size(), 2U) << report.dump();
  EXPECT_EQ(report["errors"][0].get<std::string>().rfind("字段缺失：{", 0), 0U) << report.dump();
  EXPECT_EQ(report["errors"][1], "mrl.c.1.0: 铃声文件 mirelo_ripple.caf 不在 App 包里，已改用系统默认声");
  EXPECT_EQ(take(mrl_notif_schedule("{}")), R"({"errors":["参数不是数组"]})");

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 1; }));
  // Actions alternate key and label, so "default" is followed by its empty label.
  EXPECT_EQ(server_.notify_calls()[0].actions,
            (std::vector<std::string>{"default", "", "complete", "完成", "snooze15", "暂缓 15 分钟"}));
}

}  // namespace
}  // namespace mirelo::notify::test
