// Crash reports end to end: a child process crashes, the next start sends the record to a
// loopback receiver standing in for the reporting service.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/common/identity.h"
#include "tests/telemetry/receiver.h"

namespace mirelo::telemetry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::Receiver;
using namespace std::chrono_literals;

constexpr const char* kUser = "mirelo-user-q7";

class CrashReports : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirelo-crash-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern));
    home_ = root_ / "home" / kUser;
    // Installed under the home folder, so image paths and frames carry the user's name.
    fs::create_directories(home_ / "apps" / "bin");
    child_ = home_ / "apps" / "bin" / "crash_child";
    fs::copy_file(MIRELO_CRASH_CHILD, child_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path data_dir() const { return home_ / ".local" / "share" / platform::kIdentifier; }

  // Runs the child to its end; -1 when it does not end within 30 seconds (a hang).
  int run(const std::string& mode, const std::string& dsn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home_.c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      ::unsetenv("MIRELO_SENTRY_TEST");
      ::execl(child_.c_str(), child_.c_str(), mode.c_str(), dsn.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return status;
  }

  std::size_t pending_records() const {
    std::size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(data_dir() / "crash-reports", ec), end; !ec && it != end;
         it.increment(ec)) {
      ++count;
    }
    return count;
  }

  fs::path root_;
  fs::path home_;
  fs::path child_;
};

// The event of an envelope: header line, item header, event.
Json event_of(const std::string& envelope) {
  const auto first = envelope.find('\n');
  const auto second = envelope.find('\n', first + 1);
  const auto header = Json::parse(envelope.substr(0, first));
  const auto item = Json::parse(envelope.substr(first + 1, second - first - 1));
  EXPECT_EQ(item.at("type"), "event");
  const std::string body = envelope.substr(second + 1, item.at("length").get<std::size_t>());
  auto event = Json::parse(body);
  EXPECT_EQ(header.at("event_id"), event.at("event_id"));
  return event;
}

void expect_nothing_personal(const std::string& envelope, const fs::path& home) {
  EXPECT_EQ(envelope.find(home.string()), std::string::npos) << envelope;
  EXPECT_EQ(envelope.find(kUser), std::string::npos) << envelope;
  EXPECT_EQ(envelope.find("Buy milk"), std::string::npos) << envelope;
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(envelope.find(std::string("\"") + host + "\""), std::string::npos);
}

TEST_F(CrashReports, ACrashIsSentOnceScrubbedAtTheNextStart) {
  struct Case {
    const char* mode;
    const char* type;
    std::string value;
    const char* mechanism;
  } cases[] = {
      {"signal", "SIGSEGV", "Fatal signal SIGSEGV", "signalhandler"},
      {"throw", "std::runtime_error", "cannot open ~/Documents/report.txt", "terminate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Receiver receiver;
    const int crashed = run(c.mode, receiver.dsn());
    // Ended by the fault (a sanitizer's own handler may turn it into an exit status).
    ASSERT_TRUE(crashed != 0 && crashed != -1) << crashed;
    EXPECT_EQ(pending_records(), 1u);
    EXPECT_TRUE(receiver.bodies().empty());

    EXPECT_EQ(run("start", receiver.dsn()), 0);
    const auto bodies = receiver.wait_for(1, 10s);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(receiver.targets().at(0), "POST /api/42/envelope/ HTTP/1.1");
    expect_nothing_personal(bodies[0], home_);

    const Json event = event_of(bodies[0]);
    EXPECT_EQ(event.at("level"), "fatal");
    EXPECT_EQ(event.at("release"), "mirelo-desktop@1.1.7");
    EXPECT_EQ(event.at("environment"), "production");
    const Json& exception = event.at("exception").at("values").at(0);
    EXPECT_EQ(exception.at("type"), c.type);
    EXPECT_EQ(exception.at("value"), c.value);
    EXPECT_EQ(exception.at("mechanism").at("type"), c.mechanism);
    EXPECT_FALSE(exception.at("stacktrace").at("frames").empty());
    bool child_image = false;
    for (const Json& image : event.at("debug_meta").at("images")) {
      EXPECT_EQ(image.at("type"), "elf");
      child_image = child_image || image.at("code_file") == "~/apps/bin/crash_child";
    }
    EXPECT_TRUE(child_image) << event.at("debug_meta").dump();
    EXPECT_FALSE(event.contains("server_name"));
    EXPECT_FALSE(event.contains("user"));

    // Taken once: a later start sends nothing more.
    EXPECT_EQ(pending_records(), 0u);
    EXPECT_EQ(run("start", receiver.dsn()), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(receiver.bodies().size(), 1u);
  }
}

TEST_F(CrashReports, TurningReportingOffSendsNothingAlsoWhatWasPending) {
  Receiver receiver;
  ASSERT_NE(run("signal", receiver.dsn()), 0);
  ASSERT_EQ(pending_records(), 1u);
  EXPECT_EQ(run("off", receiver.dsn()), 0);
  EXPECT_TRUE(fs::exists(data_dir() / "telemetry-off"));

  // Off at start: no client (exit 3), the pending record is deleted unsent, and a crash now
  // leaves no record.
  EXPECT_EQ(run("start", receiver.dsn()), 3 << 8);
  EXPECT_EQ(run("self-test", receiver.dsn()), 3 << 8);
  EXPECT_NE(run("signal", receiver.dsn()), 0);
  EXPECT_EQ(pending_records(), 0u);

  // Back on: nothing from the time it was off is sent.
  fs::remove(data_dir() / "telemetry-off");
  EXPECT_EQ(run("start", receiver.dsn()), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(receiver.bodies().empty());
}

TEST_F(CrashReports, TheTestCrashIsReportedAndTheProcessGoesOn) {
  Receiver receiver;
  EXPECT_EQ(run("self-test", receiver.dsn()), 0);
  const auto bodies = receiver.wait_for(1, 10s);
  ASSERT_EQ(bodies.size(), 1u);
  expect_nothing_personal(bodies[0], home_);
  const Json event = event_of(bodies[0]);
  EXPECT_EQ(event.at("level"), "fatal");
  const Json& exception = event.at("exception").at("values").at(0);
  EXPECT_EQ(exception.at("value"), "Mirelo desktop Sentry test (MIRELO_SENTRY_TEST)");
  EXPECT_EQ(exception.at("mechanism").at("type"), "thread");
  for (const Json& frame : exception.at("stacktrace").at("frames")) {
    EXPECT_EQ(frame.value("package", "").find(kUser), std::string::npos);
  }
}

// A service that never answers, or is not there, must not keep the process from ending:
// closing waits at most 2 seconds.
TEST_F(CrashReports, AnUnreachableOrStallingServiceDoesNotHoldTheProcess) {
  Receiver stalling(Receiver::Mode::Stall);
  std::string unreachable;
  {
    Receiver gone;
    unreachable = gone.dsn();
  }
  for (const std::string& dsn : {stalling.dsn(), unreachable}) {
    SCOPED_TRACE(dsn);
    EXPECT_EQ(run("self-test", dsn), 0);
  }
  EXPECT_EQ(stalling.wait_for(1, 1s).size(), 1u);
}

}  // namespace
}  // namespace mirelo::telemetry
