// The session agent as its own process, installed in a scratch prefix, against the fake
// notification server on a private bus: reminders ring after their scheduler is gone, actions
// reach an attached application at once and start a closed one, and one agent keeps a folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "mrl_notif.h"
#include "notif_runtime.h"
#include "platform/common/glib_ptr.h"
#include "platform/notify/action_queue.h"
#include "platform/notify/agent_client.h"
#include "platform/notify/agent_protocol.h"
#include "platform/notify/private_bus.h"

namespace mirelo::notify::test {
namespace {

namespace fs = std::filesystem;
using platform::ErrorOut;
using platform::VariantPtr;

std::int64_t now_s() { return g_get_real_time() / 1000000; }

Request reminder(const std::string& id, const std::string& occ, std::int64_t second) {
  Request r;
  r.id = id;
  r.occ_id = occ;
  r.title = "Water the plants";
  r.body = "Time’s up";
  r.time_sensitive = true;
  r.fire_second = second;
  return r;
}

std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  std::free(text);  // NOLINT(cppcoreguidelines-owning-memory): the bridge hands out malloc'ed texts
  return out;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SessionAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(prefix() / "share" / "app.mirelo.desktop" / "sounds");
    fs::copy_file(MIRELO_AGENT_EXE, agent_exe());
    // The application as the agent starts it: it records the activation variables it was given,
    // takes the queued actions, as the real one does at start, and records what it got.
    std::ofstream(bin_ / "mirelo")
        << "#!/bin/sh\n"
        << R"(printf '%s|%s' "${XDG_ACTIVATION_TOKEN-unset}" "${DESKTOP_STARTUP_ID-unset}" > ')"
        << env_.string() << "'\n"
        << "gdbus call --session --dest app.mirelo.desktop.Agent"
        << " --object-path /app/mirelo/desktop/Agent"
        << " --method app.mirelo.desktop.Agent.TakeActions > '" << started_.string() << ".tmp' && mv '"
        << started_.string() << ".tmp' '" << started_.string() << "'\n";
    fs::permissions(bin_ / "mirelo", fs::perms::owner_all);
    fs::create_directories(data_home_);
    // The agents the client starts inherit these: the scratch data folder and autostart folder.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* was = g_getenv(name);
      saved_env_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
    }
    g_setenv("XDG_DATA_HOME", data_home_.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), TRUE);
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        g_setenv(name.c_str(), value->c_str(), TRUE);
      } else {
        g_unsetenv(name.c_str());
      }
    }
  }

  fs::path prefix() const { return dir_.path() / "prefix"; }
  fs::path agent_exe() const { return bin_ / "mirelo-agent"; }
  fs::path data_dir() const { return data_home_ / "app.mirelo.desktop"; }

  // Runs the agent with its standard error in `log`; the process ends with the bus.
  platform::GObjectPtr<GSubprocess> start_agent(const fs::path& log, const fs::path& data_home) {
    platform::GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_setenv(launcher.get(), "XDG_DATA_HOME", data_home.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher.get(), "LANGUAGE", "en", TRUE);
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), log.c_str());
    ErrorOut error;
    platform::GObjectPtr<GSubprocess> agent(
        g_subprocess_launcher_spawn(launcher.get(), error.out(), agent_exe().c_str(), nullptr));
    EXPECT_TRUE(agent) << error.message();
    return agent;
  }

  // Waits until a process holds the agent's name.
  void wait_for_agent() {
    platform::GObjectPtr<GDBusConnection> bus = connect_private(G_BUS_TYPE_SESSION);
    ASSERT_TRUE(eventually([&] {
      VariantPtr has(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "NameHasOwner",
                                                 g_variant_new("(s)", agent::kBusName), G_VARIANT_TYPE("(b)"),
                                                 G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
      gboolean owned = FALSE;
      if (has) g_variant_get(has.get(), "(b)", &owned);
      return owned == TRUE;
    }));
  }

  AgentClientOptions client_options() {
    AgentClientOptions o;
    o.data_dir = data_dir();
    o.agent_executable = agent_exe();
    o.english = true;
    o.on_action = [this](const HostAction& a) {
      std::lock_guard lock(m_);
      heard_.push_back(a);
    };
    return o;
  }

  std::vector<HostAction> heard() {
    std::lock_guard lock(m_);
    return heard_;
  }

  TempDir dir_;
  fs::path bin_ = dir_.path() / "prefix" / "bin";
  fs::path data_home_ = dir_.path() / "data";
  fs::path started_ = dir_.path() / "started";
  fs::path env_ = dir_.path() / "env";
  std::mutex m_;
  std::vector<HostAction> heard_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  FakeServer server_;
};

TEST_F(SessionAgent, AReminderRingsAtItsSecondAfterItsSchedulerIsGone) {
  // Far enough ahead that it is still pending once a loaded machine has started the agent.
  const std::int64_t second = now_s() + 4;
  {
    // No agent runs yet: the client starts the installed one.
    AgentClient client(client_options());
    ASSERT_TRUE(client.attached());
    EXPECT_EQ(client.add({reminder("mrl.a.1.0", "a", second)}), AddReport{});
    EXPECT_EQ(client.pending().value().size(), 1U);
  }

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 1; }));
  const auto call = server_.notify_calls()[0];
  EXPECT_GE(call.at_seconds, static_cast<double>(second));
  EXPECT_EQ(call.summary, "Water the plants");
  EXPECT_EQ(call.actions,
            (std::vector<std::string>{"default", "", "complete", "Done", "snooze15", "Snooze 15 min"}));
  EXPECT_EQ(call.desktop_entry, "app.mirelo.desktop");
  // The schedule is the agent's file in the data folder, and the agent's autostart entry is in
  // place.
  EXPECT_TRUE(fs::exists(data_dir() / "notif-schedule.json"));
  const std::string entry =
      read_all(dir_.path() / "config" / "autostart" / "app.mirelo.desktop.Agent.desktop");
  EXPECT_NE(entry.find("Exec=" + agent_exe().string() + "\n"), std::string::npos) << entry;
}

TEST_F(SessionAgent, DoneWhileTheApplicationIsClosedStartsItWithTheQueuedAction) {
  const std::int64_t soon = now_s() + 1;
  Request other = reminder("mrl.c.1.0", "c", soon);
  other.title = "Feed the cat";
  // A token the agent itself was started with belongs to nothing it starts later.
  g_setenv("XDG_ACTIVATION_TOKEN", "stale", TRUE);
  {
    AgentClient client(client_options());
    ASSERT_EQ(client.add({reminder("mrl.a.1.0", "a", soon), reminder("mrl.a.2.0", "a", soon + 3600),
                          reminder("mrl.b.1.0", "b", soon + 3600), other}),
              AddReport{});
    ASSERT_TRUE(eventually([&] { return client.delivered().size() == 2; }));
  }
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  // The fake server numbers its notifications from 1 in the order it was asked to show them.
  const guint32 a_shown = server_.notify_calls()[0].summary == "Water the plants" ? 1 : 2;
  const guint32 c_shown = 3 - a_shown;

  // The server's token for the press goes into the started application's environment.
  server_.emit_from_server("ActivationToken", g_variant_new("(us)", a_shown, "agent-test-token"));
  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", a_shown, "complete"));

  ASSERT_TRUE(eventually([&] { return fs::exists(started_); }));
  EXPECT_EQ(read_all(started_),
            "('[{\"action\":\"complete\",\"occId\":\"a\",\"notifId\":\"mrl.a.1.0\"}]',)\n");
  EXPECT_EQ(read_all(env_), "agent-test-token|agent-test-token");
  EXPECT_TRUE(heard().empty());
  {
    AgentClient again(client_options());
    std::vector<std::string> left;
    const auto pending = again.pending();
    ASSERT_TRUE(pending.has_value());
    for (const auto& r : *pending) left.push_back(r.id);
    EXPECT_EQ(left, std::vector<std::string>{"mrl.b.1.0"});
  }
  EXPECT_TRUE(eventually([&] { return server_.close_calls() == std::vector<guint32>{a_shown}; }));

  // A press the server sent no token for starts it with neither variable.
  fs::remove(started_);
  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", c_shown, "snooze15"));
  ASSERT_TRUE(eventually([&] { return fs::exists(started_); }));
  EXPECT_EQ(read_all(started_),
            "('[{\"action\":\"snooze15\",\"occId\":\"c\",\"notifId\":\"mrl.c.1.0\"}]',)\n");
  EXPECT_EQ(read_all(env_), "unset|unset");
}

TEST_F(SessionAgent, AnAttachedApplicationHearsAtOnceAndTakesWhatWaitedAtStart) {
  const std::int64_t soon = now_s() + 1;
  AgentClient client(client_options());
  ASSERT_EQ(client.add({reminder("mrl.a.1.0", "a", soon), reminder("mrl.b.1.0", "b", soon)}), AddReport{});
  ASSERT_TRUE(eventually([&] { return client.delivered().size() == 2; }));
  const guint32 a_shown = server_.notify_calls()[0].summary.empty() ? 0 : 1;

  server_.emit_from_server("ActivationToken", g_variant_new("(us)", a_shown, "attached-token"));
  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", a_shown, "default"));
  ASSERT_TRUE(eventually([&] { return heard().size() == 1; }));
  EXPECT_EQ(heard()[0].action, "open");
  // The attached application raises its window with the server's token.
  EXPECT_EQ(heard()[0].activation_token, "attached-token");
  EXPECT_FALSE(fs::exists(started_));

  // A stranger on the bus does not speak for the agent.
  platform::GObjectPtr<GDBusConnection> stranger = connect_private(G_BUS_TYPE_SESSION);
  ASSERT_TRUE(stranger);
  g_dbus_connection_emit_signal(stranger.get(), nullptr, agent::kObjectPath, agent::kInterface,
                                "ActionsWaiting", nullptr, nullptr);
  g_dbus_connection_flush_sync(stranger.get(), nullptr, nullptr);
  g_usleep(gulong{300} * 1000);
  EXPECT_EQ(heard().size(), 1U);
}

TEST_F(SessionAgent, AMalformedScheduleIsRefusedWholeWithItsFieldNamed) {
  AgentClient client(client_options());
  ASSERT_TRUE(client.attached());
  platform::GObjectPtr<GDBusConnection> bus = connect_private(G_BUS_TYPE_SESSION);
  const std::string good = agent::requests_to_json({reminder("mrl.a.1.0", "a", now_s() + 3600)});
  const std::string list = "[" + good.substr(1, good.size() - 2) + R"(,{"id":"mrl.b.1.0","occId":"b"}])";

  ErrorOut error;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), agent::kBusName, agent::kObjectPath, agent::kInterface, "Schedule",
      g_variant_new("(s)", list.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, error.out()));

  EXPECT_FALSE(reply);
  EXPECT_NE(std::string(error.message()).find("request 1: `title` is missing or not a text"),
            std::string::npos)
      << error.message();
  EXPECT_TRUE(client.pending().value().empty());
}

TEST_F(SessionAgent, ASecondAgentForTheSameFolderOrBusStepsAside) {
  auto first = start_agent(dir_.path() / "first.log", data_home_);
  // Held by the agent started here, not by one the client would start while this one connects.
  platform::GObjectPtr<GDBusConnection> bus = connect_private(G_BUS_TYPE_SESSION);
  ASSERT_TRUE(eventually([&] {
    VariantPtr has(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "NameHasOwner",
                                               g_variant_new("(s)", agent::kBusName), G_VARIANT_TYPE("(b)"),
                                               G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    gboolean owned = FALSE;
    if (has) g_variant_get(has.get(), "(b)", &owned);
    return owned == TRUE;
  }));
  AgentClient client(client_options());
  ASSERT_TRUE(client.attached());

  struct Case {
    const char* name;
    bool other_bus;
    fs::path data_home;
    const char* logged;
  };
  const Case cases[] = {
      {"same folder, another session", true, data_home_, "another reminder agent keeps this data folder"},
      {"another folder, same bus", false, dir_.path() / "other",
       "another reminder agent runs on this session bus"},
  };
  for (const auto& c : cases) {
    std::optional<FakeServer> other;
    const std::string own_bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.other_bus) other.emplace(false);
    const fs::path log = dir_.path() / (std::string(c.name) + ".log");
    auto second = start_agent(log, c.data_home);
    ErrorOut error;
    ASSERT_TRUE(g_subprocess_wait(second.get(), nullptr, error.out())) << c.name;
    EXPECT_TRUE(g_subprocess_get_if_exited(second.get())) << c.name;
    EXPECT_EQ(g_subprocess_get_exit_status(second.get()), 0) << c.name;
    EXPECT_NE(read_all(log).find(c.logged), std::string::npos) << c.name << ": " << read_all(log);
    other.reset();
    g_setenv("DBUS_SESSION_BUS_ADDRESS", own_bus.c_str(), TRUE);
  }
  // The first one still answers.
  EXPECT_EQ(client.add({reminder("mrl.a.1.0", "a", now_s() + 3600)}), AddReport{});
  EXPECT_NE(g_subprocess_get_identifier(first.get()), nullptr);
}

// A lock path that is no lock file is set aside and a proper lock made, so a second agent, on
// another bus, still finds the folder kept and steps aside; what a link leads to is untouched.
TEST_F(SessionAgent, ABrokenLockIsSetAsideAndStillKeepsASecondAgentOut) {
  enum class Kind { LinkToAFile, DanglingLink, Folder, Fifo };
  const std::pair<Kind, const char*> kinds[] = {{Kind::LinkToAFile, "is a link"},
                                                {Kind::DanglingLink, "is a link"},
                                                {Kind::Folder, "is a folder"},
                                                {Kind::Fifo, "is not a regular file"}};
  for (const auto& [kind, said] : kinds) {
    SCOPED_TRACE(said);
    TempDir home;
    const fs::path data = home.path() / "app.mirelo.desktop";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    const fs::path lock = data / agent::kLockFile;
    const fs::path elsewhere = home.path() / "someone-elses-file";
    std::ofstream(elsewhere) << "kept";
    switch (kind) {
      case Kind::LinkToAFile:
        fs::create_symlink(elsewhere, lock);
        break;
      case Kind::DanglingLink:
        fs::create_symlink(home.path() / "nothing", lock);
        break;
      case Kind::Folder:
        fs::create_directory(lock);
        break;
      case Kind::Fifo:
        ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
        break;
    }
    const fs::path first_log = home.path() / "first.log";
    auto first = start_agent(first_log, home.path());
    wait_for_agent();

    const std::string own_bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    std::optional<FakeServer> other(false);
    const fs::path second_log = home.path() / "second.log";
    auto second = start_agent(second_log, home.path());
    const bool ended = eventually([&] { return g_subprocess_get_identifier(second.get()) == nullptr; });
    if (!ended) g_subprocess_force_exit(second.get());
    g_subprocess_wait(second.get(), nullptr, nullptr);
    other.reset();
    g_setenv("DBUS_SESSION_BUS_ADDRESS", own_bus.c_str(), TRUE);

    EXPECT_TRUE(ended) << "a second agent ran beside the first";
    EXPECT_NE(read_all(second_log).find("another reminder agent keeps this data folder"), std::string::npos)
        << read_all(second_log);
    EXPECT_NE(read_all(first_log).find(std::string("mirelo-agent.lock ") + said +
                                       ", not a lock file; set aside as mirelo-agent.lock.unreadable-"),
              std::string::npos)
        << read_all(first_log);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    EXPECT_EQ(read_all(elsewhere), "kept");
    signal_now(first.get(), SIGTERM);
    g_subprocess_wait(first.get(), nullptr, nullptr);
  }
}

TEST_F(SessionAgent, TheExportsAnswerThroughTheAgentAsBefore) {
  bridge::NotifRuntimeOptions options{true, Layout{true, prefix() / "share" / "app.mirelo.desktop"},
                                      data_dir(), nullptr};
  options.backing = bridge::NotifRuntimeOptions::Backing::Agent;
  options.agent_executable = agent_exe();
  bridge::start_notif_runtime(options);
  const std::string later = std::to_string((now_s() + 3600) * 1000);
  auto request = [&](const char* id, const char* occ) {
    return std::string(R"({"id":")") + id + R"(","occId":")" + occ + R"(","title":"t","body":"b","fireAt":)" +
           later + R"(,"timeSensitive":false,"sound":"mirelo_chime.caf"})";
  };
  const std::string list = "[" + request("mrl.a.1.0", "a") + "," + request("mrl.b.1.0", "b") + "]";

  EXPECT_EQ(
      take(mrl_notif_schedule(list.c_str())),
      R"({"errors":["mrl.a.1.0: sound file mirelo_chime.caf is missing from the app bundle; using the default sound","mrl.b.1.0: sound file mirelo_chime.caf is missing from the app bundle; using the default sound"]})");
  EXPECT_EQ(take(mrl_notif_pending()), R"(["mrl.a.1.0","mrl.b.1.0"])");
  EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["a"])")), "null");
  EXPECT_EQ(take(mrl_notif_pending()), R"(["mrl.b.1.0"])");
  const auto status = nlohmann::ordered_json::parse(take(mrl_notif_status()));
  EXPECT_EQ(status["bundled"], true);
  EXPECT_EQ(status["status"], "notDetermined");
  EXPECT_EQ(take(mrl_notif_request()), R"({"granted":true,"error":""})");
  bridge::end_notif_runtime();
}

// The agent stalls (stopped) while the application attaches, then takes the attach late and
// believes the application attached. The application attaches again by itself, on whichever
// comes first of the next answered call and the agent saying actions wait, and takes the Done.
TEST_F(SessionAgent, AnAttachLostToAStallIsMadeAgainAndTheDoneReachesTheApplication) {
  for (const bool by_call : {true, false}) {
    SCOPED_TRACE(by_call ? "attached again by the next answered call"
                         : "attached again by the agent's signal");
    TempDir home;
    g_setenv("XDG_DATA_HOME", home.path().c_str(), TRUE);
    const fs::path data = home.path() / "app.mirelo.desktop";
    auto agent = start_agent(dir_.path() / "stall.log", home.path());
    wait_for_agent();
    AgentClientOptions options = client_options();
    options.data_dir = data;
    {
      // A reminder on screen, to press Done on once the agent has stalled.
      AgentClient earlier(options);
      ASSERT_EQ(earlier.add({reminder("mrl.a.1.0", "a", now_s())}), AddReport{});
      ASSERT_TRUE(eventually([&] { return earlier.delivered().size() == 1; }));
    }
    const guint32 shown = static_cast<guint32>(server_.notify_calls().size());

    signal_now(agent.get(), SIGSTOP);
    options.call_timeout = std::chrono::milliseconds(300);
    // Longer than the test waits: only the triggers under test attach again.
    options.reattach_delay = std::chrono::minutes(1);
    AgentClient client(options);
    EXPECT_FALSE(client.attached());
    // Past the attach at start and the one when the client hears who holds the name.
    g_usleep(gulong{1200} * 1000);
    EXPECT_FALSE(client.attached());
    signal_now(agent.get(), SIGCONT);
    {
      // Answered only after the attaches that waited before it: the agent believes the client
      // attached from here on. (The press reaches it on another connection, in no set order.)
      platform::GObjectPtr<GDBusConnection> bus = connect_private(G_BUS_TYPE_SESSION);
      VariantPtr status(g_dbus_connection_call_sync(
          bus.get(), agent::kBusName, agent::kObjectPath, agent::kInterface, "Status", nullptr,
          G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
      ASSERT_TRUE(status);
    }

    if (by_call) {
      ASSERT_TRUE(client.pending().has_value());
      ASSERT_TRUE(eventually([&] { return client.attached(); }));
    }
    server_.emit_from_server("ActionInvoked", g_variant_new("(us)", shown, "complete"));
    ASSERT_TRUE(eventually([&] { return heard().size() == 1; })) << read_all(data / "notif-actions.json");
    EXPECT_EQ(heard()[0], (HostAction{"complete", "a", "mrl.a.1.0"}));
    EXPECT_EQ(read_all(data / "notif-actions.json"), "[]");
    {
      std::lock_guard lock(m_);
      heard_.clear();
    }
    signal_now(agent.get(), SIGTERM);
    g_subprocess_wait(agent.get(), nullptr, nullptr);
  }
  g_setenv("XDG_DATA_HOME", data_home_.c_str(), TRUE);
}

// A long list goes over in batches, each waiting its own time; the first batch a frozen agent
// leaves unanswered ends the hand-over, and it and the rest are counted as unanswered.
TEST_F(SessionAgent, ALongListGoesOverInBatchesAndStopsAtTheFirstUnanswered) {
  auto agent = start_agent(dir_.path() / "batches.log", data_home_);
  wait_for_agent();
  AgentClientOptions options = client_options();
  options.schedule_batch = 2;
  options.call_timeout = std::chrono::milliseconds(300);
  AgentClient client(options);
  ASSERT_TRUE(client.attached());
  auto list = [](char first) {
    std::vector<Request> requests;
    for (char c = first; c < first + 5; ++c) {
      requests.push_back(reminder(std::string("mrl.") + c + ".1.0", std::string(1, c), now_s() + 3600));
    }
    return requests;
  };
  EXPECT_EQ(client.add(list('a')), AddReport{});
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : client.pending().value_or(std::vector<Request>{})) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"mrl.a.1.0", "mrl.b.1.0", "mrl.c.1.0", "mrl.d.1.0", "mrl.e.1.0"}));

  signal_now(agent.get(), SIGSTOP);
  const AddReport report = client.add(list('f'));
  signal_now(agent.get(), SIGCONT);
  EXPECT_EQ(report.unanswered, 5U);
  EXPECT_TRUE(report.refused.empty());
  // Only the first batch was handed over; the agent took it late.
  EXPECT_TRUE(eventually([&] { return ids().size() == 7; }));
}

// While the agent is frozen, every export says it did not answer instead of answering what may
// not be so, and a schedule counts what may not have been kept in one warning. The agent took
// that schedule late all the same: "may not" was the truth.
TEST_F(SessionAgent, WhileTheAgentIsFrozenTheExportsSaySoAndGuessNothing) {
  auto agent = start_agent(dir_.path() / "frozen.log", data_home_);
  wait_for_agent();
  for (const bool english : {true, false}) {
    bridge::NotifRuntimeOptions options{english, Layout{true, prefix() / "share" / "app.mirelo.desktop"},
                                        data_dir(), nullptr};
    options.backing = bridge::NotifRuntimeOptions::Backing::Agent;
    options.agent_executable = agent_exe();
    options.call_timeout = std::chrono::milliseconds(300);
    bridge::start_notif_runtime(options);
    ASSERT_EQ(take(mrl_notif_pending()), "[]");
    signal_now(agent.get(), SIGSTOP);

    const std::string later = std::to_string((now_s() + 3600) * 1000);
    std::string list = "[";
    for (const char* id : {"mrl.a.1.0", "mrl.b.1.0", "mrl.c.1.0"}) {
      list += std::string(list.size() > 1 ? "," : "") + R"({"id":")" + id +
              R"(","occId":"a","title":"t","body":"b","fireAt":)" + later + R"(,"timeSensitive":true})";
    }
    list += "]";
    const std::string silent =
        english ? R"({"error":"The reminder service isn’t responding"})" : R"({"error":"提醒服务没有响应"})";
    EXPECT_EQ(take(mrl_notif_pending()), silent);
    EXPECT_EQ(take(mrl_notif_status()), silent);
    EXPECT_EQ(take(mrl_notif_cancel(R"(["mrl.x.1.0"])")), silent);
    EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["x"])")), silent);
    EXPECT_EQ(take(mrl_notif_request()),
              english ? R"({"granted":false,"error":"The reminder service isn’t responding"})"
                      : R"({"granted":false,"error":"提醒服务没有响应"})");
    EXPECT_EQ(take(mrl_notif_schedule(list.c_str())),
              english ? R"({"errors":["The reminder service isn’t responding; 3 reminders may not be set"]})"
                      : R"({"errors":["提醒服务没有响应，3 条提醒可能没有排上"]})");

    signal_now(agent.get(), SIGCONT);
    EXPECT_TRUE(
        eventually([&] { return take(mrl_notif_pending()) == R"(["mrl.a.1.0","mrl.b.1.0","mrl.c.1.0"])"; }));
    EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["a"])")), "null");
    bridge::end_notif_runtime();
  }
}

}  // namespace
}  // namespace mirelo::notify::test
