// A quit is never held by an update: a download on a link that trickles ends as soon as the
// service is shut down, and has an overall time limit of its own; what a process ended by a
// signal left in the staging folder goes at the next start, and nothing a living download holds.

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <future>
#include <thread>

#include "fixture.h"
#include "platform/update/service.h"

namespace mirelo::platform::update::test_support {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(Update, ShutdownEndsADownloadThatTricklesAtOnce) {
  const std::string data = tar_gz(kGoodTree);
  publish("slow.tar.gz", data);
  const std::string url = server->url("/trickle/slow.tar.gz");
  settings_.endpoint = publish(
      "slow.json", manifest_for("1.2.0", url, key_.sign(data, true, trusted("1.2.0", "slow.tar.gz"))));
  // Bytes keep coming, so neither the stall rule nor the overall limit would end it soon.
  settings_.limits.stall_timeout_s = 60;
  Service service(settings_);
  auto found = service.check();
  ASSERT_TRUE(std::holds_alternative<std::optional<Service::Found>>(found)) << std::get<std::string>(found);
  const long long rid = std::get<std::optional<Service::Found>>(found)->rid;

  std::promise<void> receiving;
  bool told = false;
  Progress progress{nullptr, [&](std::uintmax_t) {
                      if (!told) receiving.set_value();
                      told = true;
                    }};
  auto running = std::async(std::launch::async, [&] { return service.download(rid, progress); });
  ASSERT_EQ(receiving.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto quit = Clock::now();
  service.shutdown();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(seconds_since(quit), 2.0);
  EXPECT_EQ(running.get(), kCancelledText);
  expect_untouched();
  // Nothing starts once the service has been shut down.
  EXPECT_TRUE(std::holds_alternative<std::string>(service.check()));
  EXPECT_EQ(service.download(rid, {}), kCancelledText);
}

TEST_F(Update, ADownloadHasAnOverallTimeLimit) {
  const std::string data = tar_gz(kGoodTree);
  publish("limit.tar.gz", data);
  const upd::Update update{"1.2.0", "", server->url("/trickle/limit.tar.gz"),
                           key_.sign(data, true, trusted("1.2.0", "limit.tar.gz"))};
  settings_.limits.download_timeout_s = 1;
  const auto start = Clock::now();
  auto result = upd::download(settings_, update, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_NE(std::get<std::string>(result).find("timed out"), std::string::npos)
      << std::get<std::string>(result);
  EXPECT_LT(seconds_since(start), 5.0);
  expect_untouched();
}

class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mirelo-staging-XXXXXX").string();
    parent_ = fs::path(::mkdtemp(pattern.data())) / "updates";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(parent_.parent_path(), ec);
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(parent_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path parent_;
};

TEST_F(Staging, WhatAProcessEndedByASignalLeftGoesAtTheNextStart) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto made = make_staging(parent_);
      if (auto* staged = std::get_if<std::unique_ptr<Staged>>(&made)) {
        write_all((*staged)->tree() / "bin" / "mirelo", std::string(4096, 'x'));
        ::kill(::getpid(), signal);
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  ASSERT_EQ(left().size(), 4u) << "two folders and their locks left by the two processes";

  // A download of this process and one of a process still running (a lock held on its own open
  // file description) stay; a folder whose lock is gone, a lone lock and what is not a staging
  // folder of ours are handled by name.
  auto mine = make_staging(parent_);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Staged>>(mine));
  const fs::path mine_folder = std::get<std::unique_ptr<Staged>>(mine)->folder();
  fs::create_directories(parent_ / "update-living" / "tree");
  write_all(parent_ / "update-living.lock", "");
  const int held = ::open((parent_ / "update-living.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  fs::create_directories(parent_ / "update-unlocked" / "tree");
  write_all(parent_ / "update-lone.lock", "");
  fs::create_directories(parent_ / "other");

  remove_stale_staging(parent_);
  std::vector<std::string> kept = {"other", mine_folder.filename().string(),
                                   mine_folder.filename().string() + ".lock", "update-living",
                                   "update-living.lock"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left(), kept);
  ::close(held);
  mine = std::string();
  EXPECT_EQ(left(), (std::vector<std::string>{"other", "update-living", "update-living.lock"}));
  remove_stale_staging(parent_);
  EXPECT_EQ(left(), (std::vector<std::string>{"other"}));
}

}  // namespace
}  // namespace mirelo::platform::update::test_support
