#include "src/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "bridge/mrl_icloud.h"
#include "bridge/mrl_sync.h"
#include "platform/common/identity.h"
#include "platform/common/log.h"
#include "platform/framework/csp.h"
#include "platform/framework/dev_server.h"
#include "platform/framework/message_dialog.h"
#include "platform/framework/painting.h"
#include "platform/framework/plugin.h"
#include "platform/framework/system_plugins.h"
#include "src/commands.h"
#include "src/data_folder_lock.h"
#include "src/menu.h"
#include "src/notif.h"
#include "src/probe.h"
#include "src/store.h"
#include "src/sync.h"
#include "src/tray.h"
#include "src/update_source.h"
#include "src/version.h"
#include "src/web_assets.h"
#include "telemetry/telemetry.h"

namespace mirelo {

const char* const kNotifUnavailableMessage = "不在 .app 包内运行，系统通知不可用（开发运行时属正常现象）";

void FrameworkHandle::show_main(const std::string& activation_token) {
  std::lock_guard lock(mutex_);
  if (app_ != nullptr) app_->show_main(activation_token);
}

void FrameworkHandle::emit(const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  if (app_ != nullptr) app_->emit(event, payload);
}

void FrameworkHandle::detach() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

namespace {

// The one handle the notification layer keeps; detached when the event loop has ended.
std::shared_ptr<FrameworkHandle> app_handle;

struct ConfigThreadArgs {
  const std::function<framework::AppConfig()>* make;
  ConfigBuild* out;
};

void* config_thread(void* raw) {
  auto* args = static_cast<ConfigThreadArgs*>(raw);
  pthread_setname_np(pthread_self(), "mirelo-config");
  try {
    args->out->config = (*args->make)();
  } catch (const std::exception& e) {
    args->out->failure = e.what();
  } catch (...) {
    args->out->failure = "unknown failure";
  }
  return nullptr;
}

// Another process working in the data folder: say so, in the log at once and in a dialog, and
// end this start before anything there is read or written.
std::string refuse_start(const std::string& text) {
  platform::log_line("data", text);
  framework::MessageDialogArgs dialog;
  dialog.message = text;
  dialog.title = MIRELO_PRODUCT_NAME;
  dialog.kind = framework::MessageDialogArgs::Kind::Error;
  framework::run_message_dialog(dialog);
  return text;
}

// The menu handler's view of the running application.
class MenuTarget final : public menu::Target {
 public:
  explicit MenuTarget(framework::App& app) : app_(app) {}
  void show_main() override { app_.show_main(); }
  void emit_menu(const std::string& id) override { app_.emit("menu", Json(id)); }
  void exit(int status) override { app_.exit(status); }

 private:
  framework::App& app_;
};

std::string setup_hook(framework::App& app) {
  // First of all: this hook is the first code that runs only in the instance that goes on (a
  // launch on the same session bus has handed over by now), and everything after it may read
  // or write the data folder — the legacy data, the notification schedule, every command.
  if (auto refusal = store::claim_data_folder()) return refuse_start(*refusal);
  store::migrate_legacy_data();
  if (std::string error = app.set_menu(menu::app_menu()); !error.empty()) return error;
  app.on_menu_event([](framework::App& running, const std::string& id) {
    MenuTarget target(running);
    menu::on_menu_event(target, id);
  });
  if (auto failure = tray_host::install(app); !failure.empty()) return failure;
  app_handle = std::make_shared<FrameworkHandle>(&app);
  if (!notif::init(app_handle)) platform::log_line("notif", kNotifUnavailableMessage);
  sync::init(app_handle);
  return {};
}

void on_window_event(framework::App& app, const std::string& label, const framework::WindowEvent& event) {
  if (label != "main") return;
  if (event.kind == framework::WindowEvent::Kind::CloseRequested) {
    // The application lives on in the tray; closing only hides the window.
    if (event.prevent_close != nullptr) *event.prevent_close = true;
    app.hide_window(label);
  }
  if (event.kind == framework::WindowEvent::Kind::Focus && event.focused) sync::fetch_on_focus(app.pool());
}

void on_run_event(framework::App& app, framework::RunEvent event) {
  if (event == framework::RunEvent::Reopen) app.show_main();
}

framework::LaunchOptions launch_options([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  framework::LaunchOptions options;
#ifdef MIRELO_TEST_HOOKS
  // WebKitWebDriver starts the program with this argument; GApplication never sees the
  // program's own arguments, so a second launch still hands over to the first.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  options.paint_mark = probe::switch_on(std::getenv("MIRELO_TEST_PAINT_MARK"));
  if (const char* log = std::getenv("MIRELO_TEST_STALL_LOG")) options.stall_log = log;
#endif
  return options;
}

}  // namespace

ConfigBuild build_on_config_thread(const std::function<framework::AppConfig()>& make,
                                   std::size_t stack_size) {
  ConfigBuild out;
  ConfigThreadArgs args{&make, &out};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &config_thread, &args);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    out.create_error = rc;
    return out;
  }
  pthread_join(thread, nullptr);
  return out;
}

framework::AppConfig make_config() {
  framework::AppConfig config;
  config.identifier = platform::kIdentifier;
  config.product_name = platform::kProductName;
  config.version = kVersion;
  config.main_window.label = "main";
  config.main_window.title = platform::kProductName;
  config.main_window.url = "index.html";
  config.main_window.width = 1000;
  config.main_window.height = 700;
  config.main_window.min_width = 680;
  config.main_window.min_height = 520;
  std::vector<std::string> connect;
  // The crash-report ingest hosts only matter when this build reports crashes at all.
  if (std::string_view(MIRELO_SENTRY_DSN).size() > 0) connect.emplace_back(MIRELO_CRASH_INGEST_HOSTS);
  connect.emplace_back(MIRELO_ANALYTICS_ORIGIN);
  config.csp = framework::content_security_policy(connect);
  config.dev_server = framework::dev_server_origin(framework::dev_server_build(), platform::process_env());
  config.assets = web_assets();
  config.granted = {framework::kMessageDialogCommand,      framework::kAppVersionCommand,
                    framework::kAutostartEnableCommand,    framework::kAutostartDisableCommand,
                    framework::kAutostartIsEnabledCommand, framework::kUpdaterCheckCommand,
                    framework::kUpdaterDownloadCommand,    framework::kUpdaterInstallCommand,
                    framework::kProcessRestartCommand,     framework::kStartDraggingCommand,
                    framework::kToggleMaximizeCommand};
  const UpdateSource updates = update_source();
  config.update_endpoint = updates.endpoint;
  config.update_pubkey = updates.pubkey;
  framework::validate_config(config);
  return config;
}

void register_plugins(framework::Builder& builder) {
  builder.plugin(framework::dialog_plugin())
      .plugin(framework::launch_at_login_plugin())
      .plugin(framework::updater_plugin())
      .plugin(framework::process_restart_plugin());
}

int run(int argc, char** argv) {
  // Before any thread: it sets the environment WebKit's processes start with.
  framework::choose_painting();
  if (probe::switch_on(std::getenv("MIRELO_ICLOUD_PROBE"))) {
    probe::run(std::cerr, &mrl_icloud_status, &mrl_icloud_list);
    return 0;
  }
  // The guard lives until run ends; dropping it waits at most 2 seconds for queued reports.
  const std::optional<telemetry::Guard> crash_reports = telemetry::init();
  if (probe::switch_on(std::getenv("MIRELO_SENTRY_TEST"))) telemetry::raise_test_crash();

  // Outlives the application: a write still under way when the event loop ends lands (within
  // its bound) before the process goes.
  framework::SerialWorker data_file("mirelo-data");
  framework::Builder builder;
  register_plugins(builder);
  builder.setup(&setup_hook);
  builder.invoke_handler([&data_file](framework::App& app) {
    framework::CommandTable table = command_table(
        app.pool(), data_file, [&app](std::function<void()> fn) { app.run_on_main(std::move(fn)); });
#ifdef MIRELO_TEST_HOOKS
    add_test_commands(table, app.pool(), app);
#endif
    return table;
  });
  builder.on_window_event(&on_window_event);

  ConfigBuild built = build_on_config_thread(&make_config);
  if (built.create_error != 0) {
    static_cast<void>(std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                                   std::strerror(built.create_error)));
    return 101;
  }
  if (!built.config) {
    static_cast<void>(std::fprintf(stderr,
                                   "the generated application configuration failed during creation: %s\n",
                                   built.failure.c_str()));
    return 101;
  }

  std::unique_ptr<framework::App> app;
  try {
    app = builder.build(std::move(*built.config), launch_options(argc, argv));
  } catch (const std::exception& e) {
    static_cast<void>(std::fprintf(stderr, "启动 %s 失败: %s\n", platform::kProductName, e.what()));
    return 101;
  }
  const int status = app->run(&on_run_event);
  // A read waiting for a backup to download would hold the pool's shutdown below for a minute.
  mrl_icloud_cancel_waits();
  // A fetch waiting on an unresponsive server would hold a pool thread, and so the quit, for as
  // long as its requests may last; what sync has pending is on disk already.
  mrl_sync_shutdown();
  if (app_handle) app_handle->detach();
  tray_host::shutdown();
  app.reset();
  if (!data_file.finish()) platform::log_line("data", "退出时数据文件仍在写入，未等它完成");
  // Only once everything above has shut down: the data folder's lock and the single-instance
  // name are free for the program that takes this process's place.
  framework::restart_if_requested(argv);
  return status;
}

}  // namespace mirelo
