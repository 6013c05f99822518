// The notification centre against a notification server that is frozen, late or gone: a due
// reminder stays in the saved schedule until the server takes it, is offered again while the
// server is away (at once when it comes back), and is given up with a log line only once it is
// too late. Short timings stand in for the real ones.

#include <gtest/gtest.h>

#include <optional>

#include "fake_server.h"
#include "platform/notify/centre.h"
#include "platform/notify/saved_schedule.h"

namespace mirelo::notify::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::int64_t now_s() { return g_get_real_time() / 1000000; }

Request reminder(const std::string& id, std::int64_t second) {
  Request r;
  r.id = id;
  r.occ_id = id;
  r.title = "Water the plants " + id;
  r.body = "Time’s up";
  r.fire_second = second;
  return r;
}

bool saved_holds(const fs::path& dir, const std::string& id) {
  for (const auto& r : read_saved_schedule(dir).schedule.pending) {
    if (r.id == id) return true;
  }
  return false;
}

std::size_t shown_titled(FakeServer& server, const std::string& title) {
  std::size_t n = 0;
  for (const auto& call : server.notify_calls()) n += call.summary == title ? 1 : 0;
  return n;
}

class UnsteadyServer : public ::testing::Test {
 protected:
  explicit UnsteadyServer(bool with_server = true) : server_(with_server) {}

  void start(milliseconds retry_delay, milliseconds lateness_limit = milliseconds(600'000)) {
    CentreOptions o;
    o.data_dir = dir_.path();
    o.call_timeout = milliseconds(300);
    o.retry_delay = retry_delay;
    o.lateness_limit = lateness_limit;
    centre_.emplace(std::move(o));
  }

  TempDir dir_;
  FakeServer server_;
  std::optional<Centre> centre_;
};

TEST_F(UnsteadyServer, AReminderDueWhileTheServerIsFrozenIsKeptAndShownOnceItThaws) {
  start(milliseconds(200));
  const Request r = reminder("mrl.a.1.0", now_s() + 1);
  ASSERT_EQ(centre_->add({r}), AddReport{});
  server_.freeze();
  testing::internal::CaptureStderr();
  // Due, offered and not taken, more than once.
  g_usleep(gulong{2200} * 1000);
  EXPECT_TRUE(saved_holds(dir_.path(), r.id)) << "a due reminder the server did not take left the schedule";
  EXPECT_TRUE(centre_->pending().value().empty()) << "a due reminder is no longer waiting for its second";

  server_.thaw();
  EXPECT_TRUE(eventually([&] { return shown_titled(server_, r.title) == 1; }));
  EXPECT_TRUE(eventually([&] { return !saved_holds(dir_.path(), r.id); }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("notification mrl.a.1.0 not shown yet: "), std::string::npos) << log;
  // Only the hand-over the server answered reached it: the ones it never answered asked nothing.
  g_usleep(gulong{500} * 1000);
  EXPECT_EQ(shown_titled(server_, r.title), 1U);
}

TEST_F(UnsteadyServer, ARemovedReminderIsNotOfferedAgain) {
  start(milliseconds(200));
  const Request r = reminder("mrl.b.1.0", now_s() + 1);
  ASSERT_EQ(centre_->add({r, reminder("mrl.c.1.0", now_s() + 3600)}), AddReport{});
  server_.freeze();
  g_usleep(gulong{1800} * 1000);
  // The user completed it while the server was away.
  EXPECT_EQ(centre_->remove_occurrences({"mrl.b.1.0"}), std::nullopt);
  EXPECT_FALSE(saved_holds(dir_.path(), r.id));
  server_.thaw();
  g_usleep(gulong{1000} * 1000);
  EXPECT_EQ(shown_titled(server_, r.title), 0U);
  EXPECT_TRUE(saved_holds(dir_.path(), "mrl.c.1.0"));
}

class LateServer : public UnsteadyServer {
 protected:
  LateServer() : UnsteadyServer(false) {}
};

TEST_F(LateServer, AReminderIsShownAsSoonAsTheServerTakesItsName) {
  // Far longer than the test waits: only the server's arrival can bring the reminder out.
  start(milliseconds(20'000));
  const Request r = reminder("mrl.a.1.0", now_s() + 1);
  ASSERT_EQ(centre_->add({r}), AddReport{});
  g_usleep(gulong{1500} * 1000);
  EXPECT_TRUE(saved_holds(dir_.path(), r.id));

  server_.start_server();
  EXPECT_TRUE(eventually([&] { return shown_titled(server_, r.title) == 1; }, milliseconds(5000)));
}

TEST_F(LateServer, AReminderTheServerNeverTakesIsDroppedWithALogLineOnceTooLate) {
  start(milliseconds(100), milliseconds(1000));
  const Request r = reminder("mrl.a.1.0", now_s() + 1);
  ASSERT_EQ(centre_->add({r}), AddReport{});
  testing::internal::CaptureStderr();
  const bool dropped = eventually([&] { return !saved_holds(dir_.path(), r.id); }, milliseconds(5000));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dropped);
  EXPECT_NE(log.find("dropped notification mrl.a.1.0: the notification service did not take it in time"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace mirelo::notify::test
