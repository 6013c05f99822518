#include "src/commands.h"

#include <chrono>
#include <thread>

#include "platform/common/json_text.h"
#include "platform/framework/font_families.h"
#include "platform/framework/system_plugins.h"
#include "src/blocking.h"
#include "src/icloud.h"
#include "src/lang.h"
#include "src/maps.h"
#include "src/notif.h"
#include "src/store.h"
#include "src/sync.h"
#include "src/tray.h"
#include "src/update_source.h"
#include "telemetry/telemetry.h"

#ifdef MIRELO_TEST_HOOKS
#include "platform/framework/app.h"
#include "platform/framework/message_dialog.h"
#endif

namespace mirelo {

using framework::ArgSpec;
using framework::ArgType;
using framework::AsyncBody;
using framework::AtOnceBody;
using framework::CommandSpec;
using framework::CommandTable;
using framework::ReplyFn;

framework::Response to_response(const Answer& answer) {
  return answer.ok() ? framework::Response::success(answer.json())
                     : framework::Response::failure(answer.error_text());
}

Answer cmd_update_supported() {
  const UpdateSource updates = update_source();
  return Answer::value(framework::update_supported(updates.endpoint, updates.pubkey));
}

Answer cmd_font_families(const Json& families) {
  // The page names a few dozen at most; a longer list or a name longer than any family's is a
  // page that has gone wrong.
  constexpr std::size_t kMaxNames = 64;
  constexpr std::size_t kMaxName = 256;
  std::vector<std::string> names;
  if (families.size() > kMaxNames) return Answer::error("font_families: too many families");
  for (const Json& family : families) {
    if (!family.is_string() || family.get_ref<const std::string&>().size() > kMaxName) {
      return Answer::error("font_families: each family must be a name");
    }
    names.push_back(family.get<std::string>());
  }
  return Answer::value(framework::present_font_families(names));
}

namespace {

CommandSpec at_once(std::string name, std::vector<ArgSpec> args, std::function<Answer(const Json&)> body) {
  return CommandSpec{std::move(name), std::move(args),
                     AtOnceBody{[body = std::move(body)](const Json& a) { return to_response(body(a)); }}};
}

// A pool command: the body makes its waiting bridge call through `blocking`. The arguments move
// to the pool as they are, so a large text among them is never copied on the main thread.
CommandSpec on_pool(framework::Pool& pool, std::string name, std::vector<ArgSpec> args,
                    std::function<Answer(const Json&)> body, std::string bulk = {}) {
  return CommandSpec{std::move(name), std::move(args),
                     AsyncBody{[&pool, body = std::move(body)](Json a, ReplyFn reply) {
                       auto held = std::make_shared<const Json>(std::move(a));
                       blocking(
                           pool, [body, held] { return body(*held); },
                           [reply = std::move(reply)](const Answer& answer) { reply(to_response(answer)); });
                     }},
                     std::move(bulk)};
}

std::string text_arg(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

// A data-file command: runs on the data file's own thread, after every data-file command the
// page sent before it, so the main thread never waits on the disk and writes land in order.
CommandSpec on_data_file(framework::SerialWorker& worker, std::string name, std::vector<ArgSpec> args,
                         std::function<framework::Response(Json)> body, std::string bulk = {}) {
  return CommandSpec{
      std::move(name), std::move(args), AsyncBody{[&worker, body = std::move(body)](Json a, ReplyFn reply) {
        auto held = std::make_shared<Json>(std::move(a));
        auto answer = std::make_shared<ReplyFn>(std::move(reply));
        worker.submit(
            [body, held, answer] {
              framework::Response response;
              try {
                response = body(std::move(*held));
              } catch (const std::exception& e) {
                response = framework::Response::failure(background_task_failed(e.what()));
              }
              (*answer)(std::move(response));
            },
            [answer] {
              (*answer)(framework::Response::failure(background_task_failed("task was cancelled")));
            });
      }},
      std::move(bulk)};
}

// The data file's text goes to the page as a text, never as a JSON value, and in ASCII where
// that halves what the page holds while it parses it: a file of mostly ASCII with a few Chinese
// titles would otherwise become a string of two bytes a character.
framework::Response store_read_response() {
  Answer answer = store::cmd_store_read();
  if (answer.ok() && answer.json().is_string()) {
    const auto& content = answer.json().get_ref<const std::string&>();
    if (auto ascii = platform::ascii_json_text(content, store::kMaxDocumentUnits)) {
      return framework::Response::text(std::move(*ascii));
    }
    return framework::Response::text(content);
  }
  return to_response(answer);
}

}  // namespace

CommandTable command_table(framework::Pool& pool, framework::SerialWorker& data_file,
                           backup::MainRunner run_on_main) {
  CommandTable table;
  table.add(at_once("ui_lang", {}, [](const Json&) { return cmd_ui_lang(); }));
  table.add(at_once("ui_locale_prefs", {}, [](const Json&) { return cmd_ui_locale_prefs(); }));
  // Asks fontconfig, which reads its cache from disk the first time: on the pool.
  table.add(on_pool(pool, "font_families", {{"families", ArgType::List}},
                    [](const Json& a) { return cmd_font_families(a.at("families")); }));
  table.add(at_once("update_supported", {}, [](const Json&) { return cmd_update_supported(); }));
  table.add(on_data_file(data_file, "data_path", {},
                         [](const Json&) { return to_response(store::cmd_data_path()); }));
  // Launching may wait on the session bus, so it runs on the pool.
  table.add(on_pool(pool, "open_data_folder", {}, [](const Json&) { return store::cmd_open_data_folder(); }));
  table.add(on_data_file(data_file, "store_read", {}, [](const Json&) { return store_read_response(); }));
  table.add(on_data_file(
      data_file, "store_write", {{"content", ArgType::Text}},
      [](Json a) {
        return to_response(store::cmd_store_write(a.at("content").get_ref<const std::string&>()));
      },
      "content"));
  table.add(on_data_file(data_file, "store_save_aside", {{"tag", ArgType::Text}}, [](const Json& a) {
    return to_response(store::cmd_store_save_aside(text_arg(a, "tag")));
  }));
  table.add(at_once("notif_drain_actions", {}, [](const Json&) { return notif::cmd_notif_drain_actions(); }));
  table.add(at_once("open_notification_settings", {},
                    [](const Json&) { return notif::cmd_open_notification_settings(); }));
  table.add(at_once("sound_preview", {{"name", ArgType::Text}},
                    [](const Json& a) { return notif::cmd_sound_preview(text_arg(a, "name")); }));
  table.add(at_once("open_maps", {{"query", ArgType::Text}},
                    [](const Json& a) { return maps::cmd_open_maps(text_arg(a, "query")); }));
  table.add(at_once("tray_update", {{"payload", ArgType::Object}},
                    [](const Json& a) { return tray_host::cmd_tray_update(a); }));
  table.add(at_once("telemetry_config", {}, [](const Json&) { return telemetry::cmd_telemetry_config(); }));
  table.add(at_once("telemetry_set_enabled", {{"on", ArgType::Boolean}}, [](const Json& a) {
    return telemetry::cmd_telemetry_set_enabled(a.at("on").get<bool>());
  }));

  // These wait for the notification service, so they never run on the main thread.
  table.add(on_pool(pool, "notif_status", {}, [](const Json&) { return notif::cmd_notif_status(); }));
  table.add(on_pool(pool, "notif_request", {}, [](const Json&) { return notif::cmd_notif_request(); }));
  table.add(on_pool(pool, "notif_schedule", {{"list", ArgType::List}},
                    [](const Json& a) { return notif::cmd_notif_schedule(a.at("list")); }));
  table.add(on_pool(pool, "notif_cancel", {{"ids", ArgType::List}},
                    [](const Json& a) { return notif::cmd_notif_cancel(a.at("ids")); }));
  table.add(on_pool(pool, "notif_cancel_occ", {{"occIds", ArgType::List}},
                    [](const Json& a) { return notif::cmd_notif_cancel_occ(a.at("occIds")); }));
  table.add(on_pool(pool, "notif_pending", {}, [](const Json&) { return notif::cmd_notif_pending(); }));

  // The cloud-drive folder may be a network mount that takes its time: all on the pool.
  table.add(on_pool(pool, "icloud_status", {}, [](const Json&) { return icloud::cmd_icloud_status(); }));
  table.add(on_pool(pool, "icloud_list", {}, [](const Json&) { return icloud::cmd_icloud_list(); }));
  table.add(on_pool(pool, "icloud_read", {{"name", ArgType::Text}},
                    [](const Json& a) { return icloud::cmd_icloud_read(text_arg(a, "name")); }));
  table.add(on_pool(
      pool, "icloud_write", {{"name", ArgType::Text}, {"text", ArgType::Text}},
      [](const Json& a) {
        return icloud::cmd_icloud_write(text_arg(a, "name"), a.at("text").get_ref<const std::string&>());
      },
      "text"));
  table.add(CommandSpec{"pick_backup_file",
                        {},
                        AsyncBody{[&pool, run_on_main = std::move(run_on_main)](const Json&, ReplyFn reply) {
                          backup::pick_backup_file(pool, run_on_main, std::move(reply));
                        }}});

  // Sync commands wait for the server (each request bounded) or for the sync core's files.
  table.add(on_pool(pool, "sync_start", {{"deviceId", ArgType::Text}},
                    [](const Json& a) { return sync::cmd_sync_start(text_arg(a, "deviceId")); }));
  // Items come as the list, or through the bulk lane as the JSON text of the list.
  table.add(on_pool(
      pool, "sync_enqueue", {{"items", ArgType::Any}},
      [](const Json& a) { return sync::cmd_sync_enqueue(a.at("items")); }, "items"));
  table.add(on_pool(pool, "sync_peek_inbox",
                    {{"offset", ArgType::Number, false}, {"limit", ArgType::Number, false}},
                    [](const Json& a) { return sync::cmd_sync_peek_inbox(a); }));
  table.add(on_pool(
      pool, "sync_ack_inbox", {{"items", ArgType::Any}},
      [](const Json& a) { return sync::cmd_sync_ack_inbox(a.at("items")); }, "items"));
  table.add(on_pool(pool, "sync_status", {}, [](const Json&) { return sync::cmd_sync_status(); }));
  table.add(on_pool(pool, "sync_full_upload_done", {{"mark", ArgType::Number}},
                    [](const Json& a) { return sync::cmd_sync_full_upload_done(a.at("mark")); }));
  return table;
}

#ifdef MIRELO_TEST_HOOKS
void add_test_commands(CommandTable& table, framework::Pool& pool, framework::App& app) {
  // Holds a pool thread for `ms` milliseconds, like a bridge call waiting on a system service.
  table.add(on_pool(pool, "test_sleep", {{"ms", ArgType::Number}}, [](const Json& a) {
    std::this_thread::sleep_for(std::chrono::milliseconds(a.at("ms").get<long long>()));
    return Answer::value(a.at("ms"));
  }));
  table.add(at_once("test_request_close", {}, [&app](const Json&) {
    app.request_close("main");
    return Answer::null();
  }));
  table.add(at_once("test_main_visible", {},
                    [&app](const Json&) { return Answer::value(app.window_visible("main")); }));
  // "ok" or "cancel" answers every later message dialog at once and records it; "show" shows
  // them again. Answers the dialogs recorded so far.
  table.add(at_once("test_script_dialogs", {{"answer", ArgType::Text}}, [](const Json& a) {
    const std::string answer = text_arg(a, "answer");
    if (answer == "ok" || answer == "cancel") {
      framework::script_message_dialogs(answer == "ok");
    } else {
      framework::script_message_dialogs(std::nullopt);
    }
    return Answer::value(framework::take_scripted_dialogs());
  }));
}
#endif

}  // namespace mirelo
