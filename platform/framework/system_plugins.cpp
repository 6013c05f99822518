/*
 * Offers the page commands for starting at login, restarting and self-updating, through plugins
 * built by the factory functions at the end. Autostart and updater work goes through on_pool,
 * which sends the resulting Response as the reply. Restarting takes two steps: the command sets a
 * flag and asks the app to exit, and restart_if_requested later replaces the process. The updater
 * commands share one upd::Service; checking and installing first ask update_supported, which
 * judges the build's settings and the place the program is installed in.
 */
#include "system_plugins.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "app.h"
#include "platform/autostart/autostart.h"
#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "platform/notify/agent_protocol.h"
#include "platform/update/service.h"
#include "plugin.h"

namespace mirelo::framework {

namespace fs = std::filesystem;
namespace upd = platform::update;

namespace {

// Set by the restart command and read by restart_if_requested, so the exec happens there and not
// inside a running command.
std::atomic<bool> restart_wanted{false};

// Runs `work` on the pool; a pool that cannot take it answers the failure at once.
void on_pool(App& app, const ReplyFn& reply, std::function<Response()> work) {
  // The second function answers when the pool shuts down before the work starts, the catch when no
  // thread can be started. `work` has to report its own failures through the Response, because the
  // catch covers only the handing over, not what runs later on the pool thread.
  try {
    app.pool().submit([reply, work = std::move(work)] { reply(work()); },
                      [reply] { reply(Response::failure("Background task failed: cancelled")); });
  } catch (const std::exception& e) {
    reply(Response::failure(std::string("Background task failed: ") + e.what()));
  }
}

std::optional<platform::Autostart> autostart_for(const AppConfig& config) {
  auto dir = platform::autostart_dir();
  if (!dir) return std::nullopt;
  return platform::Autostart(*dir, config.identifier + ".desktop", config.product_name, config.identifier,
                             installed_executable());
}

class AutostartPlugin final : public Plugin {
 public:
  std::string name() const override { return "autostart"; }
  void register_commands(CommandTable& table, App& app) override {
    // Resolved once at registration and shared by the three commands, whose closures outlive this
    // call. An empty optional is kept too, so the commands still exist and answer with no_home.
    auto entry = std::make_shared<std::optional<platform::Autostart>>(autostart_for(app.config()));
    auto no_home = [] { return Response::failure("the user's configuration folder cannot be found"); };
    auto change = [&app, entry, no_home](bool enable) {
      return AsyncBody{[&app, entry, no_home, enable](const Json&, const ReplyFn& reply) {
        on_pool(app, reply, [entry, no_home, enable] {
          if (!*entry) return no_home();
          auto error = enable ? (*entry)->enable() : (*entry)->disable();
          return error ? Response::failure(*error) : Response::success(nullptr);
        });
      }};
    };
    table.add(CommandSpec{kAutostartEnableCommand, {}, change(true)});
    table.add(CommandSpec{kAutostartDisableCommand, {}, change(false)});
    table.add(CommandSpec{
        kAutostartIsEnabledCommand, {}, AsyncBody{[&app, entry, no_home](const Json&, const ReplyFn& reply) {
          on_pool(app, reply, [entry, no_home] {
            if (!*entry) return no_home();
            std::string error;
            // The returned state counts only when `error` stays empty.
            const bool on = (*entry)->is_enabled(error);
            return error.empty() ? Response::success(on) : Response::failure(error);
          });
        }}});
  }
};

class RestartPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }
  void register_commands(CommandTable& table, App& app) override {
    table.add(CommandSpec{kProcessRestartCommand, {}, AtOnceBody{[&app](const Json&) {
                            // The flag goes up before the exit is asked for, so code that runs
                            // after the exit finds it set.
                            restart_wanted = true;
                            app.exit(0);
                            return Response::success(nullptr);
                          }}});
  }
};

const char* platform_name() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unsupported";
#endif
}

// Empty or relative values are passed over: with XDG_CACHE_HOME=cache and HOME=/home/me the result
// is /home/me/.cache.
std::optional<fs::path> cache_home() {
  if (const char* v = std::getenv("XDG_CACHE_HOME"); v && *v && fs::path(v).is_absolute()) return fs::path(v);
  if (const char* h = std::getenv("HOME"); h && *h && fs::path(h).is_absolute()) {
    return fs::path(h) / ".cache";
  }
  return std::nullopt;
}

class UpdaterPlugin final : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  void register_commands(CommandTable& table, App& app) override {
    const AppConfig& config = app.config();
    upd::Settings settings;
    settings.endpoint = config.update_endpoint;
    settings.public_key = config.update_pubkey;
    settings.platform = platform_name();
    settings.current_version = config.version;
    settings.prefix = installed_prefix();
    // Relative to the prefix: for /opt/demo/bin/demo the prefix is /opt/demo and this is bin/demo.
    settings.executable = (fs::path("bin") / installed_executable().filename()).string();
    settings.companions = {notify::agent::kExecutable};
    if (auto cache = cache_home()) settings.staging_parent = *cache / config.identifier / "updates";
#ifdef MIRELO_TEST_HOOKS
    settings.loopback_http = true;
#endif
    auto service = std::make_shared<upd::Service>(std::move(settings));
    // The plugin keeps only a weak reference. The command closures and queued tasks own the
    // service, so shutdown reaches it only while one of them still exists.
    service_ = service;
    // What a download or a swap of an earlier run left behind, once that run is gone; off the
    // main thread, since a staged tree can be large.
    on_pool(
        app, [](const Response&) {},
        [&app, service] {
          service->remove_leftovers(supported(app));
          return Response::success(nullptr);
        });

    // The tasks hold `app` by reference, so it must outlive them; the service is held by shared
    // pointer.
    table.add(
        CommandSpec{kUpdaterCheckCommand, {}, AsyncBody{[&app, service](const Json&, const ReplyFn& reply) {
                      on_pool(app, reply, [&app, service] { return check(app, *service); });
                    }}});
    table.add(CommandSpec{kUpdaterDownloadCommand,
                          {{"rid", ArgType::Number}},
                          AsyncBody{[&app, service](const Json& args, const ReplyFn& reply) {
                            // Copied out now, because `args` is a reference that the pool task
                            // could outlive.
                            const auto rid = args.at("rid").get<double>();
                            on_pool(app, reply,
                                    [&app, service, rid] { return download(app, *service, rid); });
                          }}});
    table.add(CommandSpec{kUpdaterInstallCommand,
                          {{"rid", ArgType::Number}},
                          AsyncBody{[&app, service](const Json& args, const ReplyFn& reply) {
                            const auto rid = args.at("rid").get<double>();
                            on_pool(app, reply, [&app, service, rid] { return install(app, *service, rid); });
                          }}});
  }

  void shutdown() override {
    if (auto service = service_.lock()) service->shutdown();
  }

 private:
  static bool supported(const App& app) {
    return update_supported(app.config().update_endpoint, app.config().update_pubkey);
  }

  static Response check(const App& app, upd::Service& service) {
    if (!supported(app)) return Response::failure("updates are not available for this installation");
    // An error text becomes a failure, an empty optional a successful null, and a find an object
    // carrying the rid that download and install take.
    auto result = service.check();
    if (auto* error = std::get_if<std::string>(&result)) return Response::failure(*error);
    const auto& found = std::get<std::optional<upd::Service::Found>>(result);
    if (!found) return Response::success(nullptr);
    return Response::success(Json{{"rid", found->rid},
                                  {"currentVersion", service.settings().current_version},
                                  {"version", found->version},
                                  {"body", found->notes}});
  }

  static Response download(App& app, upd::Service& service, double rid) {
    upd::Progress progress;
    // Both events carry the rid, so the page can match them to a download; contentLength is null
    // when no total is given.
    progress.started = [&app, rid](std::optional<std::uintmax_t> total) {
      app.emit(kUpdaterProgressEvent,
               Json{{"rid", rid},
                    {"event", "Started"},
                    {"data", {{"contentLength", total ? Json(*total) : Json(nullptr)}}}});
    };
    progress.chunk = [&app, rid](std::uintmax_t n) {
      app.emit(kUpdaterProgressEvent,
               Json{{"rid", rid}, {"event", "Progress"}, {"data", {{"chunkLength", n}}}});
    };
    const std::string error = service.download(static_cast<long long>(rid), progress);
    return error.empty() ? Response::success(nullptr) : Response::failure(error);
  }

  static Response install(const App& app, upd::Service& service, double rid) {
    // Asked again here, since the answer depends on the disk and may have changed after the check.
    if (!supported(app)) return Response::failure("updates are not available for this installation");
    const std::string error = service.install(static_cast<long long>(rid));
    return error.empty() ? Response::success(nullptr) : Response::failure(error);
  }

  std::weak_ptr<upd::Service> service_;
};

}  // namespace

// Read once: after an update has swapped the prefix, /proc/self/exe names the tree moved aside,
// while the installed program is still the one at the original place.
fs::path installed_executable() {
  // The first call has to come before a swap; registering the updater commands makes one. An
  // unreadable link gives an empty path, which update_refusal and restart_if_requested both
  // handle.
  static const fs::path kPath = [] {
    std::error_code ec;
    auto link = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : link;
  }();
  return kPath;
}

fs::path installed_prefix() { return installed_executable().parent_path().parent_path(); }

namespace {

// Empty when this build may update the installed prefix; else why not, in one line.
std::string update_refusal(const std::string& endpoint, const std::string& pubkey) {
  if (endpoint.empty() || pubkey.empty()) return "this build names no update address or key";
  const fs::path exe = installed_executable();
  // A program started from /home/me/build/demo is refused here, because its folder is not named
  // bin.
  if (exe.empty() || exe.parent_path().filename() != "bin") {
    return "the program does not run from an installed prefix";
  }
  // Folders passed to the prefix rules, added only when they resolve. For autostart the parent
  // counts: /home/me/.config/autostart adds /home/me/.config.
  std::vector<fs::path> keep;
  if (auto data = platform::resolve_data_dir()) keep.push_back(*data);
  if (auto config = platform::autostart_dir()) keep.push_back(config->parent_path());
  if (auto cache = cache_home()) keep.push_back(*cache);
  const auto home = platform::home_dir();
  if (auto why =
          upd::prefix_refusal(upd::PrefixRules{installed_prefix(), exe.filename().string(),
                                               upd::kInstalledFilesList, home.value_or(fs::path()), keep});
      !why.empty()) {
    return why;
  }
  if (!upd::prefix_writable(installed_prefix())) {
    return installed_prefix().string() + " cannot be written by this user";
  }
  return {};
}

}  // namespace

bool update_supported(const std::string& endpoint, const std::string& pubkey) {
  // Worked out before taking the lock, which then covers only the comparison, the log line and
  // `said`.
  const std::string why = update_refusal(endpoint, pubkey);
  // Said once for each new reason, so a user wondering why the menu says updates are off can see it.
  static std::mutex mutex;
  static std::string said;
  const std::lock_guard lock(mutex);
  // A build without update settings says so on the settings page already.
  const bool has_settings = !endpoint.empty() && !pubkey.empty();
  // The same reason twice in a row is logged once; reasons A, B, A give three lines. A supported
  // result empties `said`, so a later refusal is logged again.
  if (has_settings && !why.empty() && why != said) {
    platform::log_line("update", "self-update is not offered: " + why);
  }
  said = why;
  return why.empty();
}

// A successful execv replaces the process at once, without running destructors or later code, so
// clean-up must be finished before this call. The new program gets the same arguments.
void restart_if_requested(char** argv) {
  if (!restart_wanted) return;
  const fs::path exe = installed_executable();
  // execv comes back only when it failed; the running instance then simply carries on.
  if (::execv(exe.empty() ? "/proc/self/exe" : exe.c_str(), argv) == -1) {
    (void)std::fprintf(stderr, "restart failed: %s\n", std::strerror(errno));
  }
}

std::unique_ptr<Plugin> launch_at_login_plugin() { return std::make_unique<AutostartPlugin>(); }
// Building the plugin starts nothing: the service and the removal of leftovers begin in
// register_commands.
std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }
std::unique_ptr<Plugin> process_restart_plugin() { return std::make_unique<RestartPlugin>(); }

}  // namespace mirelo::framework
