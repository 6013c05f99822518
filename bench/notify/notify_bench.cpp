// notif_schedule of a first-start reconcile (14,000 requests in one command) through the host
// command, the bridge and the session agent (over the private bus, where the agent keeps the
// schedule), against the fake notification server, beside one bare durable write (write + fsync +
// rename) of the same schedule file. Then notif_cancel_occ of one occurrence while the agent
// holds that schedule, as completing a row sends it. Also the agent's resident memory, idle
// before and after holding that schedule.
//
// The cancel at 10,000 pending (bench/notify/run.sh 15 10000, 8 shared cores under load, ext4),
// median of three runs: 208 ms when the application listed the agent's whole schedule to find
// the occurrence's ids and the agent then wrote its whole file with fsync before answering;
// 4 ms once the agent finds them itself and the change is one journal line flushed with
// fdatasync (and the heap is no longer trimmed after every call).

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "answer.h"
#include "fake_server.h"
#include "notif.h"
#include "notif_runtime.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/private_file.h"
#include "platform/notify/agent_protocol.h"
#include "platform/notify/private_bus.h"
#include "platform/notify/schedule.h"

namespace {

using mirelo::Json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the reminder planning sends at a first start with a large data file: reminders over the
// next two months with both title languages, some with sounds, the day digests without buttons.
Json reconcile_list(std::size_t count, std::int64_t now_ms) {
  static const char* const kTitles[] = {"明天下午三点开会", "Call mom at 5pm", "每周一交周报",
                                        "Pay the electricity bill", "下班后去超市买牛奶和鸡蛋"};
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t fire_at = now_ms + 3'600'000 + static_cast<std::int64_t>(i) * 377'000;
    const bool digest = i % 50 == 0;
    const std::string occ = digest ? "day-digest" : "o-" + std::to_string(100000 + i) + "-c41d8f3a";
    const std::string id = digest ? "mrl.day-digest." + std::to_string(fire_at) + ".k3x9"
                                  : "mrl." + occ + "." + std::to_string(fire_at) + ".0";
    list.push_back(Json{{"id", id},
                        {"occId", occ},
                        {"title", kTitles[i % 5]},
                        {"body", digest ? "今天还有 6 项提醒" : "15:00 · 会议室 A"},
                        {"fireAt", static_cast<double>(fire_at)},
                        {"timeSensitive", i % 4 == 0},
                        {"sound", i % 3 == 0 ? Json(nullptr) : Json("mirelo_knock.caf")},
                        {"actions", !digest}});
  }
  return list;
}

void plain_write(const fs::path& dir, const std::string& bytes) {
  const auto temp = dir / "plain.json.tmp";
  const auto target = dir / "plain.json";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    std::perror("plain write");
    std::exit(1);
  }
}

// Lines in the schedule's journal: each is one durable write of a change.
int journal_lines(const fs::path& data) {
  std::string text;
  if (mirelo::platform::read_file(data / "notif-schedule.journal", text)) return 0;
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Whole replacements of the schedule file since the last call.
int schedule_writes(int fd) {
  int writes = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && std::string(event->name) == "notif-schedule.json") ++writes;
      p += sizeof(inotify_event) + event->len;
    }
  }
  return writes;
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process that holds the agent's bus name.
unsigned agent_process() {
  mirelo::platform::GObjectPtr<GDBusConnection> bus = mirelo::notify::connect_private(G_BUS_TYPE_SESSION);
  mirelo::platform::VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", mirelo::notify::agent::kBusName),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr));
  if (!reply) {
    static_cast<void>(std::fprintf(stderr, "the agent is not running\n"));
    return 0;
  }
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return pid;
}

double resident_kb(unsigned pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  }
  return -1;
}

int run(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 9;
  const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 14000;
  if (rounds < 1 || count < 1) {
    static_cast<void>(std::fprintf(stderr, "rounds and requests: positive numbers\n"));
    return 2;
  }
  const char* root = std::getenv("MIRELO_BENCH_DIR");
  if (root == nullptr) {
    static_cast<void>(
        std::fprintf(stderr, "set MIRELO_BENCH_DIR to a scratch folder on the disk to measure\n"));
    return 2;
  }
  const char* agent_built = std::getenv("MIRELO_BENCH_AGENT");
  if (agent_built == nullptr) {
    static_cast<void>(std::fprintf(stderr, "set MIRELO_BENCH_AGENT to the agent executable\n"));
    return 2;
  }
  // An installed layout: <root>/bin/mirelo-agent beside <root>/share/app.mirelo.desktop.
  const fs::path data = fs::path(root) / "xdg" / "app.mirelo.desktop";
  const fs::path resources = fs::path(root) / "share" / "app.mirelo.desktop";
  const fs::path agent = fs::path(root) / "bin" / "mirelo-agent";
  fs::create_directories(data);
  fs::create_directories(resources / "sounds");
  fs::create_directories(agent.parent_path());
  fs::copy_file(agent_built, agent);
  setenv("XDG_DATA_HOME", (fs::path(root) / "xdg").c_str(), 1);
  { const std::ofstream sound(resources / "sounds" / "mirelo_knock.oga"); }

  mirelo::notify::test::FakeServer server;
  mirelo::bridge::NotifRuntimeOptions options{true, mirelo::notify::Layout{true, resources}, data, nullptr};
  options.backing = mirelo::bridge::NotifRuntimeOptions::Backing::Agent;
  options.agent_executable = agent;
  auto runtime = mirelo::bridge::start_notif_runtime(options);
  // The first call waits until the client has started the agent and attached to it.
  static_cast<void>(runtime->centre()->pending());
  const unsigned agent_pid = agent_process();
  if (agent_pid == 0) return 1;
  // Past the moment the agent gives back the pages of the texts it handled.
  g_usleep(G_USEC_PER_SEC * 3 / 2);
  const double idle_empty_kb = resident_kb(agent_pid);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, data.c_str(), IN_MOVED_TO);

  const Json list = reconcile_list(count, g_get_real_time() / 1000);
  std::vector<double> command;
  std::vector<double> plain;
  int most_writes = 0;
  std::string saved;
  for (int i = 0; i < rounds; ++i) {
    // Every round starts from an empty schedule, as a first start does.
    runtime->centre()->remove_pending([&] {
      std::vector<std::string> ids;
      for (const auto& r : runtime->centre()->pending().value_or(std::vector<mirelo::notify::Request>{})) {
        ids.push_back(r.id);
      }
      return ids;
    }());
    schedule_writes(watch);
    const int lines_before = journal_lines(data);

    auto start = Clock::now();
    const mirelo::Answer answer = mirelo::notif::cmd_notif_schedule(list);
    command.push_back(ms_since(start));
    if (!answer.ok() || !answer.json().empty()) {
      static_cast<void>(std::fprintf(stderr, "notif_schedule answered %s %s\n", answer.json().dump().c_str(),
                                     answer.error_text().c_str()));
      return 1;
    }
    const int replaced = schedule_writes(watch);
    const int lines = journal_lines(data);
    // Fewer lines than before: a whole write emptied the journal on the way.
    most_writes = std::max(most_writes, replaced + (lines >= lines_before ? lines - lines_before : lines));

    // The whole schedule as the agent writes it when it folds its journal into the file.
    if (saved.empty()) {
      mirelo::notify::Schedule whole;
      whole.pending = runtime->centre()->pending().value_or(std::vector<mirelo::notify::Request>{});
      saved = mirelo::notify::schedule_to_json(whole, 1);
    }
    start = Clock::now();
    plain_write(data, saved);
    plain.push_back(ms_since(start));
  }
  // Completing a row: the answer to notif_cancel_occ of its occurrence, the agent holding the
  // whole schedule. Each round cancels another occurrence.
  std::vector<double> cancel_occ;
  for (int i = 0; i < rounds; ++i) {
    const std::string occ = list[1 + static_cast<std::size_t>(i)]["occId"].get<std::string>();
    const auto start = Clock::now();
    const mirelo::Answer answer = mirelo::notif::cmd_notif_cancel_occ(Json::array({occ}));
    cancel_occ.push_back(ms_since(start));
    if (!answer.ok()) {
      static_cast<void>(std::fprintf(stderr, "notif_cancel_occ answered %s\n", answer.error_text().c_str()));
      return 1;
    }
  }
  if (runtime->centre()->pending().value_or(std::vector<mirelo::notify::Request>{}).size() !=
      count - static_cast<std::size_t>(rounds)) {
    static_cast<void>(std::fprintf(stderr, "notif_cancel_occ did not cancel one reminder per round\n"));
    return 1;
  }
  const double c = median_ms(command);
  const double p = median_ms(plain);
  static_cast<void>(std::printf("requests: %zu in one command, schedule file: %.2f MB, rounds: %d\n", count,
                                static_cast<double>(saved.size()) / (1024.0 * 1024.0), rounds));
  static_cast<void>(std::printf(
      "durable schedule writes per command (most seen; one per batch of requests): %d\n", most_writes));
  static_cast<void>(std::printf("notif_schedule (median): %.1f ms\n", c));
  static_cast<void>(std::printf("plain write+fsync+rename of the same file (median): %.1f ms\n", p));
  static_cast<void>(std::printf("ratio notif_schedule / plain write: %.2f\n", c / p));
  static_cast<void>(std::printf("notif_cancel_occ of one occurrence, %zu pending (median): %.1f ms\n", count,
                                median_ms(cancel_occ)));
  // Past the moment the agent gives back the pages of the texts it handled.
  g_usleep(G_USEC_PER_SEC * 3 / 2);
  static_cast<void>(
      std::printf("agent resident memory, idle with an empty schedule: %.1f MB\n", idle_empty_kb / 1024.0));
  static_cast<void>(std::printf("agent resident memory, idle holding %zu requests: %.1f MB\n", count,
                                resident_kb(agent_pid) / 1024.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    static_cast<void>(std::fprintf(stderr, "notify_bench: %s\n", e.what()));
    return 1;
  }
}
