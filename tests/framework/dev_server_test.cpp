// A development build's page: when it comes from the development server, which origins may
// command the host, and what a missing server looks like in the window.

#include "platform/framework/dev_server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/framework/origin.h"

namespace mirelo::framework {
namespace {

constexpr const char* kDev = "http://127.0.0.1:1420";

TEST(DevServer, OnlyADebugBuildAskedForItLoadsFromTheServer) {
  struct Case {
    const char* value;  // MIRELO_DEV_SERVER, nullptr: unset
    bool allowed, always;
    bool dev;
  } cases[] = {
      {"1", true, false, true},
      {nullptr, true, false, false},
      {"0", true, false, false},
      {"true", true, false, false},
      {nullptr, true, true, true},
      {"0", true, true, true},
      // Release and test builds, whatever the switch or the setting say.
      {"1", false, false, false},
      {"1", false, true, false},
      {nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> vars;
    if (c.value != nullptr) vars["MIRELO_DEV_SERVER"] = c.value;
    const platform::EnvLookup env = [&vars](const char* name) -> std::optional<std::string> {
      auto found = vars.find(name);
      return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(dev_server_origin({c.allowed, c.always}, env), c.dev ? kDev : "")
        << c.allowed << c.always << (c.value != nullptr ? c.value : "unset");
  }
}

TEST(DevServer, TheServersPagesJoinTheAppsOwnOnlyInDevelopmentMode) {
  struct Case {
    const char* uri;
    bool in_dev_mode;
  } cases[] = {
      {"http://127.0.0.1:1420/", true},
      {"http://127.0.0.1:1420", true},
      {"http://127.0.0.1:1420/boot.tsx?t=1700000000", true},
      {"http://127.0.0.1:1420#x", true},
      {"http://127.0.0.1:14200/", false},
      {"http://127.0.0.1:142/", false},
      {"http://127.0.0.1:1421/", false},
      {"http://127.0.0.1:1420.evil.example/", false},
      {"http://127.0.0.1:1420@evil.example/", false},
      {"http://127.0.0.1/", false},
      {"http://localhost:1420/", false},
      {"http://[::1]:1420/", false},
      {"https://127.0.0.1:1420/", false},
      {"ws://127.0.0.1:1420/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_page(c.uri, kDev), c.in_dev_mode) << c.uri;
    EXPECT_FALSE(is_own_page(c.uri, "")) << c.uri;
  }
  // The app's own page stays its own in both modes.
  EXPECT_TRUE(is_own_page("mirelo://localhost/index.html", kDev));
  EXPECT_TRUE(is_own_page("mirelo://localhost/index.html", ""));
}

TEST(DevServer, TheMissingServerPageSaysSoInTheUiLanguageWithoutScript) {
  const std::string en = dev_server_missing_page(kDev, true);
  const std::string zh = dev_server_missing_page(kDev, false);
  EXPECT_NE(en.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(en.find("The development server isn’t running"), std::string::npos);
  EXPECT_NE(en.find("Nothing answers at http://127.0.0.1:1420"), std::string::npos);
  EXPECT_NE(zh.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(zh.find("开发服务器没有运行"), std::string::npos);
  for (const std::string& page : {en, zh}) {
    EXPECT_NE(page.find("npx vite"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"http://127.0.0.1:1420/\">"), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
  }
  const std::string odd = dev_server_missing_page("http://a\"b<c>&d", true);
  EXPECT_NE(odd.find("http://a&quot;b&lt;c&gt;&amp;d"), std::string::npos);
  EXPECT_EQ(odd.find("a\"b"), std::string::npos);
  EXPECT_EQ(dev_server_missing_log(kDev, "Could not connect: Connection refused"),
            "the development server at http://127.0.0.1:1420/ does not answer (Could not connect: Connection "
            "refused); start it with `cd web && npx vite`");
}

}  // namespace
}  // namespace mirelo::framework
