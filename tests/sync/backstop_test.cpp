// The backstop of the sync bridge: its timer, and the wake-up that the login manager announces
// on the system bus, here a private bus on which the test plays the login manager.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/sync.h"
#include "platform/common/glib_ptr.h"

namespace mirelo::bridge::sync {
namespace {

using namespace std::chrono_literals;

// The reasons the backstop fetched for, in order.
class Fetches {
 public:
  void add(const std::string& reason) {
    std::lock_guard lock(mutex_);
    reasons_.push_back(reason);
    changed_.notify_all();
  }
  // Waits (bounded) until `reason` was seen `count` times.
  bool wait_for(const std::string& reason, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return count_locked(reason) >= count; });
  }
  std::size_t count(const std::string& reason) {
    std::lock_guard lock(mutex_);
    return count_locked(reason);
  }

 private:
  std::size_t count_locked(const std::string& reason) const {
    std::size_t n = 0;
    for (const auto& r : reasons_) n += r == reason ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reasons_;
};

platform::GObjectPtr<GDBusConnection> connect(const char* address) {
  return platform::GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
}

void prepare_for_sleep(GDBusConnection* bus, GVariant* parameters) {
  ASSERT_TRUE(g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "PrepareForSleep", parameters,
                                            nullptr));
  ASSERT_TRUE(g_dbus_connection_flush_sync(bus, nullptr, nullptr));
}

class BackstopOnPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_.reset(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_.get());
    address_ = g_test_dbus_get_bus_address(bus_.get());
    login_ = connect(address_.c_str());
    ASSERT_TRUE(login_);
    platform::VariantPtr owned(g_dbus_connection_call_sync(
        login_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        3000, nullptr, nullptr));
    ASSERT_TRUE(owned);
  }
  void TearDown() override {
    login_.reset();
    g_test_dbus_down(bus_.get());
  }

  Backstop::Options options(std::chrono::milliseconds interval) {
    return Backstop::Options{interval, address_, [this](const std::string& reason) { fetches_.add(reason); }};
  }

  platform::GObjectPtr<GTestDBus> bus_;
  std::string address_;
  platform::GObjectPtr<GDBusConnection> login_;
  Fetches fetches_;
};

TEST_F(BackstopOnPrivateBus, FetchesOnTheTimerAndAfterAWakeOnly) {
  const Backstop backstop(options(50ms));
  EXPECT_TRUE(fetches_.wait_for("timer", 3));
  // Signals are delivered once the backstop has subscribed; it is in place once it ticked.
  prepare_for_sleep(login_.get(), g_variant_new("(b)", TRUE));
  prepare_for_sleep(login_.get(), g_variant_new("(b)", FALSE));
  EXPECT_TRUE(fetches_.wait_for("wake", 1));
  // A signal of the wrong shape counts as going to sleep.
  prepare_for_sleep(login_.get(), g_variant_new("(s)", "false"));
  prepare_for_sleep(login_.get(), g_variant_new("(b)", FALSE));
  EXPECT_TRUE(fetches_.wait_for("wake", 2));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(fetches_.count("wake"), 2u);
}

TEST_F(BackstopOnPrivateBus, WakeFromAnyoneButTheLoginManagerIsIgnored) {
  const Backstop backstop(options(50ms));
  ASSERT_TRUE(fetches_.wait_for("timer", 1));
  const auto stranger = connect(address_.c_str());
  ASSERT_TRUE(stranger);
  prepare_for_sleep(stranger.get(), g_variant_new("(b)", FALSE));
  // The login manager's own signal after the stranger's: once it arrived, the stranger's (sent
  // first on the same bus) would have arrived too.
  prepare_for_sleep(login_.get(), g_variant_new("(b)", FALSE));
  EXPECT_TRUE(fetches_.wait_for("wake", 1));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(fetches_.count("wake"), 1u);
}

TEST(Backstop, StopsAtOnceWithoutABusAndBeforeItsFirstTick) {
  Fetches fetches;
  const auto started = std::chrono::steady_clock::now();
  {
    const Backstop backstop(Backstop::Options{std::chrono::hours(1), "unix:path=/nonexistent/bus",
                                              [&](const std::string& reason) { fetches.add(reason); }});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(fetches.count("timer"), 0u);
}

}  // namespace
}  // namespace mirelo::bridge::sync
