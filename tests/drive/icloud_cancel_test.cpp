// Quitting ends a read that waits for a backup to download (a program of its own: the stop is
// requested once per process and stays).

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "bridge/mrl_icloud.h"
#include "tests/drive/drive_fixture.h"

namespace mirelo::bridge {
namespace {

using Json = nlohmann::ordered_json;

const bool kEnglish = [] { return ::setenv("LANGUAGE", "en", 1) == 0; }();

Json take(char* text) {
  Json parsed = Json::parse(text);
  std::free(text);
  return parsed;
}

TEST(IcloudCancel, QuittingAnswersAWaitingReadAtOnceAndEveryLaterOne) {
  ASSERT_TRUE(kEnglish);
  testing_support::TempHome home;
  ::setenv("HOME", home.home().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.root() / "config").c_str(), 1);
  testing_support::write_text(home.direct() / "Documents" / "backups" / ".latest.json.icloud", "");
  const Json cancelled{{"ok", false}, {"error", "Reading the backup was cancelled: latest.json"}};

  // The product's own waits: without the stop this read would answer after half a minute.
  auto waiting = std::async(std::launch::async, [] { return take(mrl_icloud_read("latest.json")); });
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "it waits";
  mrl_icloud_cancel_waits();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), cancelled);
  EXPECT_EQ(take(mrl_icloud_read("latest.json")), cancelled);
}

}  // namespace
}  // namespace mirelo::bridge
