// Start-up pieces that run without a window: the diagnostic switches, the probe, the
// configuration thread and the configuration itself.

#include "src/run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fcntl.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/mrl_icloud.h"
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
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    probe::run(out, c.status, c.list);
    EXPECT_EQ(out.str(), c.expected);
  }
  lang::pin_language_for_tests(std::nullopt);
}

// The real exports over a temporary home folder: the two lines carry their answers, and the log
// lines the exports write meanwhile stay off standard error, so it holds those two lines only.
TEST(Probe, PrintsTheRealFolderStatusAndListingAndNothingElse) {
  char pattern[] = "/tmp/mirelo-probe-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path home(pattern);
  const auto backups =
      home / "Library" / "Mobile Documents" / "iCloud~app~mirelo~desktop" / "Documents" / "backups";
  std::filesystem::create_directories(backups);
  { std::ofstream(backups / "latest.json") << "{}"; }
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  ::setenv("HOME", pattern, 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  const std::filesystem::path err_file = home / "stderr";
  const int saved_err = ::dup(2);
  const int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(err_fd, 2);
  std::ostringstream out;
  probe::run(out, &mrl_icloud_status, &mrl_icloud_list);
  ::dup2(saved_err, 2);
  ::close(saved_err);
  ::close(err_fd);

  std::istringstream lines(out.str());
  std::string status_line;
  std::string list_line;
  std::string extra;
  std::getline(lines, status_line);
  std::getline(lines, list_line);
  EXPECT_FALSE(std::getline(lines, extra));
  const std::string status_prefix = "[icloud-probe] status = ";
  const std::string list_prefix = "[icloud-probe] list = ";
  ASSERT_EQ(status_line.rfind(status_prefix, 0), 0u) << status_line;
  ASSERT_EQ(list_line.rfind(list_prefix, 0), 0u) << list_line;
  const Json status = Json::parse(status_line.substr(status_prefix.size()));
  EXPECT_EQ(status,
            (Json{{"ok", true}, {"branch", "direct"}, {"dir", backups.string()}, {"signedIn", false}}));
  const Json list = Json::parse(list_line.substr(list_prefix.size()));
  EXPECT_EQ(list["ok"], true);
  EXPECT_EQ(list["branch"], "direct");
  ASSERT_EQ(list["entries"].size(), 1u);
  EXPECT_EQ(list["entries"][0]["rawName"], "latest.json");
  EXPECT_TRUE(list["freeBytes"].is_number());
  std::ifstream err(err_file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "");

  if (old_home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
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

// What the built configuration must do, not what it spells: it passes the framework's checks
// (valid identifier, an intact page to show), the page it names is served with its root, the
// window's limits fit inside its size, and the policy keeps everything on the app's own origin.
TEST(Configuration, ServesItsPageInsideItsLimitsUnderTheOwnOriginPolicy) {
  framework::AppConfig config = make_config();
  EXPECT_NO_THROW(framework::validate_config(config));
  EXPECT_NO_THROW(framework::check_identifier(config.identifier));
  EXPECT_LE(config.main_window.min_width, config.main_window.width);
  EXPECT_LE(config.main_window.min_height, config.main_window.height);
  EXPECT_TRUE(config.csp.starts_with("default-src 'self';")) << config.csp;
  const std::string entry = framework::asset_path_for_uri("mirelo://localhost/" + config.main_window.url);
  const framework::EmbeddedAsset* page = framework::find_asset(config.assets, entry);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(framework::decompress(*page)->find("id=\"root\""), std::string::npos);
}

TEST(Plugins, RegisteredInTheirFixedOrder) {
  framework::Builder builder;
  register_plugins(builder);
  EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"dialog", "autostart", "updater", "process"}));
}

}  // namespace
}  // namespace mirelo
