/*
 * Controls the life of the process's one reporting client and the user's switch for it. init
 * checks the marker file, starts the client, queues the records of earlier crashes and only then
 * arms the fatal hooks. The client is shared through a mutex-guarded pointer that report_fatal
 * copies, while the Guard or switching off takes it away, disarms the hooks and closes it. The
 * settings commands are thin wrappers over set_enabled and config.
 */
#include "src/telemetry/telemetry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "src/telemetry/fatal_hooks.h"
#include "src/telemetry/pending.h"
#include "src/version.h"

namespace mirelo::telemetry {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kMarkerName = "telemetry-off";

// The one client of the process; a closed client is never reopened.
std::mutex current_mutex;
std::shared_ptr<Client> current;

// Returns a copy of the pointer, so the client stays alive for the caller even if close_current
// takes it away meanwhile.
std::shared_ptr<Client> current_client() {
  std::lock_guard lock(current_mutex);
  return current;
}

void close_current(std::chrono::milliseconds wait, bool discard_queued) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(current_mutex);
    // Moved out under the lock but closed after it is released: close may wait, and other threads
    // must not be held up at the mutex. From here on report_fatal finds no client.
    client = std::move(current);
  }
  disarm_fatal_hooks();
  if (client) client->close(wait, discard_queued);
}

bool self_test_switch() {
  const char* value = std::getenv("MIRELO_SENTRY_TEST");
  return value != nullptr && std::string_view(value) == "1";
}

std::error_code make_pending_dir(const fs::path& data_dir) {
  const fs::path dir = pending_dir(data_dir);
  // A folder that already exists counts as success. The result follows std::error_code, where
  // false means no error.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  return {};
}

}  // namespace

std::string release() { return std::string("mirelo-desktop@") + kVersion; }

Settings build_settings() { return Settings{MIRELO_SENTRY_DSN, TransportOptions{}}; }

std::optional<fs::path> marker_path(const platform::EnvLookup& env) {
  auto dir = platform::resolve_data_dir(env);
  if (!dir) return std::nullopt;
  return dir->lexically_normal() / kMarkerName;
}

bool user_enabled(const platform::EnvLookup& env) {
  const auto path = marker_path(env);
  if (!path) return true;
  struct stat st {};
  // lstat looks at the entry itself, so even a dangling symbolic link with the marker's name turns
  // reporting off.
  if (::lstat(path->c_str(), &st) == 0) return false;
  // Only a marker that certainly is not there leaves reporting on.
  return errno == ENOENT || errno == ENOTDIR;
}

Guard::Guard(std::shared_ptr<Client> client) : client_(std::move(client)) {}

Guard::~Guard() {
  // Null after the Guard was moved from; the new owner does the closing.
  if (!client_) return;
  std::shared_ptr<Client> mine;
  {
    std::lock_guard lock(current_mutex);
    // After set_enabled(false) the current client is already gone, so mine stays empty and the
    // hooks are not touched here again.
    if (current == client_) mine = std::move(current);
  }
  if (mine) disarm_fatal_hooks();
  client_->close(2s, false);
}

std::optional<Guard> init(const Settings& settings) {
  const auto data = platform::resolve_data_dir(platform::process_env());
  if (!user_enabled()) {
    // The user said no: what an earlier run left is deleted, never sent.
    if (data) discard_pending_records(data->lexically_normal());
    return std::nullopt;
  }
  // Comes after the user's switch, so a build without a DSN still deletes pending records for a
  // user who opted out.
  if (settings.dsn.empty()) return std::nullopt;
  auto dsn = parse_dsn(settings.dsn);
  if (!dsn) {
    (void)std::fprintf(stderr, "invalid value for DSN\n");
    std::exit(101);
  }
  ClientOptions options{*dsn, EventSettings{release(), kEnvironment}, settings.transport, {}};
  platform::DataDir dir = platform::ensure_data_dir();
  if (dir.ok()) options.data_dir = dir.path;
  auto client = std::make_shared<Client>(std::move(options));
  {
    std::lock_guard lock(current_mutex);
    // A second init leaves the running client in place and returns no Guard for its own, so the
    // caller must keep the first one.
    if (current) return std::nullopt;
    current = client;
  }
  if (dir.ok()) {
    // Has to run before arming: process ids are reused, so an old record may carry the very name
    // this process would write to, and a crash would overwrite it. Records that do not parse are
    // already deleted by now.
    for (const std::string& record : take_pending_records(dir.path)) {
      if (auto fault = fault_from_record(record)) {
        client->capture(fatal_event(*fault, client->options().settings));
      }
    }
    // make_pending_dir returns an error code, so the negation means the folder is there. If it
    // could not be created, the hooks stay unarmed, since open_record does not create folders.
    if (!make_pending_dir(dir.path) && !arm_fatal_hooks(record_path_for_this_process(dir.path))) {
      platform::log_line("telemetry", "the crash record path is too long; fatal errors are not recorded");
    }
  }
  return Guard(std::move(client));
}

void report_fatal(const std::string& type, const std::string& message, const char* mechanism) {
  auto client = current_client();
  if (!client) return;
  // The frames are those of the calling thread at this moment, so call this where the failure is
  // caught.
  Fault fault{type, message, mechanism, current_frames(), loaded_images(), now_seconds()};
  client->capture(fatal_event(fault, client->options().settings));
}

void raise_test_crash() {
  std::thread thread([] {
    // Caught here: escaping the thread would end the whole process before anything is reported.
    try {
      throw std::runtime_error(kTestCrashMessage);
    } catch (const std::exception& e) {
      (void)std::fprintf(stderr, "fatal error in thread '<unnamed>': %s\n", e.what());
      report_fatal("std::runtime_error", e.what(), "thread");
    }
  });
  thread.join();
}

std::optional<std::string> set_enabled(bool on) {
  const auto path = marker_path();
  if (!path) return "no HOME";
  if (on) {
    // A marker that is already absent is success, so switching on twice is fine. No client is
    // started here; that is left to init.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
      return std::error_code(errno, std::system_category()).message();
    }
    return std::nullopt;
  }
  platform::DataDir dir = platform::ensure_data_dir();
  if (!dir.ok()) return dir.error.message();
  // The marker's existence is the whole message, so nothing is written into it. It is created
  // before the client is closed: if that fails, the caller gets the error and reporting goes on
  // unchanged.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::error_code(errno, std::system_category()).message();
  ::close(fd);
  // From now on nothing leaves: queued reports are dropped, a post in flight is cancelled.
  close_current(1s, true);
  return std::nullopt;
}

Json config(const Settings& settings) {
  const bool build_allows = !settings.dsn.empty();
  const bool enabled_by_user = user_enabled();
  // Both must agree: with a DSN built in but the marker present, build_allows is true while
  // enabled is false.
  return Json{{"enabled", build_allows && enabled_by_user},
              {"build_allows", build_allows},
              {"user_enabled", enabled_by_user},
              {"dsn", settings.dsn},
              {"release", release()},
              {"environment", kEnvironment},
              {"self_test", self_test_switch()}};
}

Answer cmd_telemetry_config() { return Answer::value(config()); }

Answer cmd_telemetry_set_enabled(bool on) {
  // The optional holds an error text, so a value here means failure.
  if (auto error = set_enabled(on)) return Answer::error(*error);
  return Answer::null();
}

}  // namespace mirelo::telemetry
