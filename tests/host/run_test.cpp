// Start-up pieces that run without a window: the diagnostic switches, the probe, the
// configuration thread and the configuration itself.

#include "src/run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/framework/assets.h"
#include "src/lang.h"
#include "src/probe.h"

namespace mirelo {
namespace {

TEST(Switches, OnlyTheExactTextOneCounts) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {
      {"1", true}, {"true", false},  {"01", false},   {"1 ", false},  {" 1", false},
      {"", false}, {nullptr, false}, {"\xff", false}, {"yes", false},
  };
  for (const Case& c : cases) EXPECT_EQ(probe::switch_on(c.value), c.on) << (c.value ? c.value : "(unset)");
}

char* owned(const char* text) { return strdup(text); }

TEST(Probe, WritesTwoLinesReadThroughTheBridgeResultRules) {
  lang::pin_language_for_tests("en");
  struct Case {
    probe::BridgeCall status;
    probe::BridgeCall list;
    const char* expected;
  } cases[] = {
      {[] { return owned(R"({"ok":true,"available":true})"); },
       [] { return owned(R"({"ok":true,"entries":[]})"); },
       "[icloud-probe] status = {\"ok\":true,\"available\":true}\n"
       "[icloud-probe] list = {\"ok\":true,\"entries\":[]}\n"},
      // Not JSON, a null pointer and a JSON null each keep their own reading.
      {[] { return owned("{"); }, []() -> char* { return nullptr; },
       "[icloud-probe] status = {\"ok\":false,\"error\":\"Unreadable native response: {\"}\n"
       "[icloud-probe] list = {\"ok\":false,\"error\":\"Unreadable native response: \"}\n"},
      {[] { return owned("null"); }, [] { return owned("not json"); },
       "[icloud-probe] status = null\n"
       "[icloud-probe] list = {\"ok\":false,\"error\":\"Unreadable native response: not json\"}\n"},
      {&probe::icloud_status_unavailable, &probe::icloud_list_unavailable,
       "[icloud-probe] status = {\"ok\":false,\"error\":\"iCloud Drive backups are not available in this "
       "build\"}\n"
       "[icloud-probe] list = {\"ok\":false,\"error\":\"iCloud Drive backups are not available in this "
       "build\"}\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    probe::run(out, c.status, c.list);
    EXPECT_EQ(out.str(), c.expected);
  }
  lang::pin_language_for_tests("zh");
  std::ostringstream zh;
  probe::run(zh, &probe::icloud_status_unavailable, &probe::icloud_list_unavailable);
  EXPECT_EQ(zh.str(),
            "[icloud-probe] status = {\"ok\":false,\"error\":\"此版本不支持 iCloud 云盘备份\"}\n"
            "[icloud-probe] list = {\"ok\":false,\"error\":\"此版本不支持 iCloud 云盘备份\"}\n");
  lang::pin_language_for_tests(std::nullopt);
}

TEST(ConfigThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[16] = {};
  bool on_caller = true;
  pthread_t caller = pthread_self();
  ConfigBuild built = build_on_config_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    on_caller = pthread_equal(caller, pthread_self()) != 0;
    framework::AppConfig config;
    config.identifier = "app.example.test";
    return config;
  });
  ASSERT_TRUE(built.config.has_value());
  EXPECT_EQ(built.config->identifier, "app.example.test");
  EXPECT_EQ(stack, kConfigStackSize);
  EXPECT_EQ(kConfigStackSize, 8388608u);
  EXPECT_STREQ(name, "mirelo-config");
  EXPECT_FALSE(on_caller);
}

TEST(ConfigThread, ReportsAFailureInsideTheThreadAndAThreadThatCannotStart) {
  ConfigBuild failed = build_on_config_thread(
      []() -> framework::AppConfig { throw std::runtime_error("the embedded assets hold no index.html"); });
  EXPECT_FALSE(failed.config.has_value());
  EXPECT_EQ(failed.create_error, 0);
  EXPECT_EQ(failed.failure, "the embedded assets hold no index.html");

  // A stack no system can give: the thread is never created and the build never runs.
  bool ran = false;
  ConfigBuild refused = build_on_config_thread(
      [&] {
        ran = true;
        return framework::AppConfig{};
      },
      SIZE_MAX / 2);
  EXPECT_NE(refused.create_error, 0);
  EXPECT_FALSE(refused.config.has_value());
  EXPECT_FALSE(ran);
}

TEST(Configuration, FixesTheWindowThePolicyAndTheCapability) {
  framework::AppConfig config = make_config();
  EXPECT_EQ(config.identifier, "app.mirelo.desktop");
  EXPECT_EQ(config.version, "1.1.7");
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.title, "Mirelo");
  EXPECT_EQ(config.main_window.url, "index.html");
  EXPECT_EQ(std::make_pair(config.main_window.width, config.main_window.height), std::make_pair(1000, 700));
  EXPECT_EQ(std::make_pair(config.main_window.min_width, config.main_window.min_height),
            std::make_pair(680, 520));
  EXPECT_TRUE(config.csp.starts_with(
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'"));
  EXPECT_EQ(config.granted, (std::vector<std::string>{"plugin:dialog|message", "plugin:app|version"}));
  const framework::EmbeddedAsset* index = framework::find_asset(config.assets, "/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_NE(framework::decompress(*index)->find("id=\"root\""), std::string::npos);
}

TEST(Plugins, RegisteredInTheirFixedOrder) {
  framework::Builder builder;
  register_plugins(builder);
  EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"dialog", "autostart", "updater", "process"}));
}

}  // namespace
}  // namespace mirelo
