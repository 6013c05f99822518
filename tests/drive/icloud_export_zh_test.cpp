// The exports' texts when the desktop speaks Chinese (the bridge decides its language once per
// process, so this is a program of its own).

#include <gtest/gtest.h>
#include <cstdlib>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bridge/icloud.h"
#include "bridge/mrl_icloud.h"
#include "tests/drive/drive_fixture.h"

namespace mirelo::bridge {
namespace {

using Json = nlohmann::ordered_json;
using drive::Failure;

// This runs while the program's globals are set up, ahead of the test body, so LANGUAGE is in
// place before the bridge is first called. The result is kept so that the test can assert that the
// variable really was set.
const bool kChinese = [] { return ::setenv("LANGUAGE", "zh_CN", 1) == 0; }();

// Takes over the buffer an export returned: parsing copies the text into the Json, after which the
// buffer goes back with std::free. Pass each returned pointer here once only.
Json take(char* text) {
  Json parsed = Json::parse(text);
  std::free(text);
  return parsed;
}

TEST(IcloudExportsZh, EachTextInChinese) {
  ASSERT_TRUE(kChinese);
  // Home and config folder both move into a temporary tree, so a drive folder or account file of
  // the person running the test cannot change the answer.
  testing_support::TempHome home;
  ::setenv("HOME", home.home().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.root() / "config").c_str(), 1);
  // ordered_json compares members in sequence, so "ok" has to come before "error" as well.
  EXPECT_EQ(
      take(mrl_icloud_read("latest.json")),
      (Json{{"ok", false},
            {"error",
             "这台电脑上没有 Mirelo 的云盘文件夹。请确认云盘文件夹已设置好，并与手机使用同一个账号同步；"
             "手机上至少备份过一次后再试"}}));
  // Kind alone does not pick the text. Both System rows share a kind, yet permission_denied gets
  // advice of its own while no_space_on_device gets the general sentence with the system's message
  // appended.
  struct Case {
    Failure failure;
    const char* text;
  } cases[] = {
      {{Failure::Kind::InvalidName, {}, "a/b.json"}, "非法备份文件名：a/b.json"},
      {{Failure::Kind::NotFound, {}, "a.json"}, "备份文件不存在：a.json"},
      {{Failure::Kind::TimedOut, {}, "a.json"},
       "从云盘文件夹下载备份超时：a.json。请检查网络，或在文件管理器里打开云盘文件夹让它先下载"},
      {{Failure::Kind::NotUtf8}, "备份不是 UTF-8 文本"},
      {{Failure::Kind::Cancelled, {}, "a.json"}, "读取备份已取消：a.json"},
      {{Failure::Kind::TooLarge, {}, "big.json"}, "备份文件超过 50 MB，不能读写：big.json"},
      {{Failure::Kind::Outside, {}, "/d/Documents/backups"},
       "备份文件夹指向云盘文件夹之外，已拒绝：/d/Documents/backups"},
      {{Failure::Kind::System, std::make_error_code(std::errc::permission_denied)},
       "没有访问云盘文件夹的权限。请在文件夹的权限设置里允许你的用户读写它"},
      {{Failure::Kind::System, std::make_error_code(std::errc::no_space_on_device)},
       "读写云盘文件失败：No space left on device"},
  };
  for (const Case& c : cases) EXPECT_EQ(humanize(c.failure), c.text);
}

}  // namespace
}  // namespace mirelo::bridge
