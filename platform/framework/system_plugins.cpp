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
#include "platform/notify/agent_protocol.h"
#include "platform/update/updater.h"
#include "plugin.h"

namespace mirelo::framework {

namespace fs = std::filesystem;
namespace upd = platform::update;

namespace {

std::atomic<bool> restart_wanted{false};

// Runs `work` on the pool; a pool that cannot take it answers the failure at once.
void on_pool(App& app, const ReplyFn& reply, std::function<Response()> work) {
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
    auto state = std::make_shared<State>();
    const AppConfig& config = app.config();
    state->settings.endpoint = config.update_endpoint;
    state->settings.public_key = config.update_pubkey;
    state->settings.platform = platform_name();
    state->settings.current_version = config.version;
    state->settings.prefix = installed_prefix();
    state->settings.executable = fs::path("bin") / installed_executable().filename();
    if (auto cache = cache_home()) state->settings.staging_parent = *cache / config.identifier / "updates";
#ifdef MIRELO_TEST_HOOKS
    state->settings.loopback_http = true;
#endif
    // This build has started: the tree it replaced is no longer needed.
    if (update_supported(config.update_endpoint, config.update_pubkey)) {
      upd::remove_old_prefix(state->settings.prefix);
    }

    table.add(
        CommandSpec{kUpdaterCheckCommand, {}, AsyncBody{[&app, state](const Json&, const ReplyFn& reply) {
                      on_pool(app, reply, [state] { return state->check(); });
                    }}});
    table.add(CommandSpec{kUpdaterDownloadCommand,
                          {{"rid", ArgType::Number}},
                          AsyncBody{[&app, state](const Json& args, const ReplyFn& reply) {
                            const auto rid = args.at("rid").get<double>();
                            on_pool(app, reply, [&app, state, rid] { return state->download(app, rid); });
                          }}});
    table.add(CommandSpec{kUpdaterInstallCommand,
                          {{"rid", ArgType::Number}},
                          AsyncBody{[&app, state](const Json& args, const ReplyFn& reply) {
                            const auto rid = args.at("rid").get<double>();
                            on_pool(app, reply, [state, rid] { return state->install(rid); });
                          }}});
  }

 private:
  struct Entry {
    upd::Update update;
    std::shared_ptr<upd::Staged> staged;
  };
  struct State {
    upd::Settings settings;
    std::mutex mutex;
    long long next = 1;
    std::map<long long, Entry> entries;

    Response check() {
      if (!update_supported(settings.endpoint, settings.public_key)) {
        return Response::failure("updates are not available for this installation");
      }
      auto result = upd::check(settings);
      if (auto* error = std::get_if<std::string>(&result)) return Response::failure(*error);
      auto& found = std::get<std::optional<upd::Update>>(result);
      if (!found) return Response::success(nullptr);
      std::lock_guard lock(mutex);
      const long long rid = next++;
      Json answer{{"rid", rid},
                  {"currentVersion", settings.current_version},
                  {"version", found->version},
                  {"body", found->notes}};
      entries[rid] = Entry{std::move(*found), nullptr};
      return Response::success(std::move(answer));
    }

    std::optional<upd::Update> update_of(double rid) {
      std::lock_guard lock(mutex);
      auto it = entries.find(static_cast<long long>(rid));
      if (it == entries.end()) return std::nullopt;
      return it->second.update;
    }

    Response download(App& app, double rid) {
      auto update = update_of(rid);
      if (!update) return Response::failure("no update was found under this handle");
      if (settings.staging_parent.empty()) {
        return Response::failure("the user's cache folder cannot be found");
      }
      upd::Progress progress;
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
      auto result = upd::download(settings, *update, progress);
      if (auto* error = std::get_if<std::string>(&result)) return Response::failure(*error);
      std::lock_guard lock(mutex);
      entries[static_cast<long long>(rid)].staged = std::move(std::get<std::unique_ptr<upd::Staged>>(result));
      return Response::success(nullptr);
    }

    Response install(double rid) {
      std::shared_ptr<upd::Staged> staged;
      {
        std::lock_guard lock(mutex);
        auto it = entries.find(static_cast<long long>(rid));
        if (it != entries.end()) staged = it->second.staged;
      }
      if (!staged) return Response::failure("the update has not been downloaded");
      if (!update_supported(settings.endpoint, settings.public_key)) {
        return Response::failure("updates are not available for this installation");
      }
      if (auto error = upd::install(settings, *staged); !error.empty()) return Response::failure(error);
      std::lock_guard lock(mutex);
      entries.erase(static_cast<long long>(rid));
      return Response::success(nullptr);
    }
  };
};

}  // namespace

// Read once: after an update has swapped the prefix, /proc/self/exe names the tree moved aside,
// while the installed program is still the one at the original place.
fs::path installed_executable() {
  static const fs::path kPath = [] {
    std::error_code ec;
    auto link = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : link;
  }();
  return kPath;
}

fs::path installed_prefix() { return installed_executable().parent_path().parent_path(); }

bool update_supported(const std::string& endpoint, const std::string& pubkey) {
  if (endpoint.empty() || pubkey.empty()) return false;
  const fs::path exe = installed_executable();
  if (exe.empty() || exe.parent_path().filename() != "bin") return false;
  const char* home = std::getenv("HOME");
  std::vector<fs::path> keep;
  if (auto data = platform::resolve_data_dir()) keep.push_back(*data);
  if (auto config = platform::autostart_dir()) keep.push_back(config->parent_path());
  if (auto cache = cache_home()) keep.push_back(*cache);
  // The session agent is installed beside the program and goes with it.
  return upd::prefix_dedicated(installed_prefix(), exe.filename().string(), {notify::agent::kExecutable},
                               home ? fs::path(home) : fs::path(), keep) &&
         upd::prefix_writable(installed_prefix());
}

void restart_if_requested(char** argv) {
  if (!restart_wanted) return;
  const fs::path exe = installed_executable();
  // execv comes back only when it failed; the running instance then simply carries on.
  if (::execv(exe.empty() ? "/proc/self/exe" : exe.c_str(), argv) == -1) {
    (void)std::fprintf(stderr, "restart failed: %s\n", std::strerror(errno));
  }
}

std::unique_ptr<Plugin> launch_at_login_plugin() { return std::make_unique<AutostartPlugin>(); }
std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }
std::unique_ptr<Plugin> process_restart_plugin() { return std::make_unique<RestartPlugin>(); }

}  // namespace mirelo::framework
