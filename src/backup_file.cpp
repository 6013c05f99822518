/*
 * Lets the user choose a file and answers with its text, moving between the pool and the main
 * thread. A pool job looks up the starting folder, its callback posts show_dialog to the main
 * thread, and the response handler sends the chosen path back to the pool for reading. The reply
 * travels along this chain until a step ends it: an error, a cancel or the finished read. While
 * the dialog is open, the signal connection owns the Pick that holds the reply.
 */
#include "src/backup_file.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "platform/common/glib_ptr.h"
#include "src/blocking.h"
#include "src/commands.h"
#include "src/lang.h"

namespace mirelo::backup {
namespace {

std::string read_error_detail(const drive::Failure& failure) {
  switch (failure.kind) {
    case drive::Failure::Kind::TooLarge:
      return lang::tr("文件超过 50 MB", "the file is larger than 50 MB");
    case drive::Failure::Kind::NotUtf8:
      return lang::tr("不是 UTF-8 文本", "it isn’t UTF-8 text");
    default:
      return failure.error.message();
  }
}

std::string dialog_failed(const std::string& detail) {
  return lang::tr("文件选择框异常：", "File dialog failed: ") + detail;
}

// One open dialog: kept until it answers (or is destroyed unanswered, which counts as a cancel).
struct Pick {
  // Forms a deliberate cycle: the dialog holds the signal closure, the closure owns the Pick, and
  // the Pick holds the dialog. That keeps the dialog alive after show_dialog returns, until
  // on_response moves this pointer out.
  platform::GObjectPtr<GtkFileChooserNative> dialog;
  framework::Pool* pool;
  framework::ReplyFn reply;
};

void on_response(GtkNativeDialog* self, gint response, gpointer data) {
  auto* pick = static_cast<Pick*>(data);
  if (!pick->reply) return;
  // Leaves null behind, which stops a repeated response above and keeps the closure's cleanup from
  // answering a second time.
  framework::ReplyFn reply = std::exchange(pick->reply, nullptr);
  // The emission holds its own reference, so the dialog goes only once this handler returns.
  platform::GObjectPtr<GtkFileChooserNative> done = std::move(pick->dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    reply(framework::Response::success(nullptr));
    return;
  }
  platform::GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self)));
  // GTK has no filename for a choice without a local path, so the error names its URI instead.
  if (!filename) {
    platform::GCharPtr uri(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(self)));
    reply(framework::Response::failure(lang::tr("文件路径无效：", "Invalid file path: ") +
                                       (uri ? uri.get() : "")));
    return;
  }
  // The path is copied into the job because filename is freed when this handler returns, without
  // waiting for the read.
  blocking(
      *pick->pool, [path = std::filesystem::path(filename.get())] { return read_chosen_file(path); },
      [reply = std::move(reply)](const Answer& answer) { reply(to_response(answer)); });
}

void show_dialog(framework::Pool& pool, const std::string& start_folder, framework::ReplyFn reply) {
  auto pick = std::make_unique<Pick>();
  pick->dialog.reset(
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  pick->pool = &pool;
  pick->reply = std::move(reply);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pick->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
  gtk_file_filter_set_name(filter, lang::tr("Mirelo 备份", "Mirelo Backup").c_str());
  gtk_file_filter_add_pattern(filter, "*.json");
  gtk_file_chooser_add_filter(chooser, filter);
  if (!start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, start_folder.c_str());
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(pick->dialog.get());
  // From release() on, the closure owns the Pick; the lambda deletes it when the closure is
  // dropped and answers null if no response had taken the reply.
  g_signal_connect_data(
      native, "response", G_CALLBACK(on_response), pick.release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<Pick> gone(static_cast<Pick*>(data));
        if (gone->reply) gone->reply(framework::Response::success(nullptr));
      },
      static_cast<GConnectFlags>(0));
  gtk_native_dialog_show(native);
}

}  // namespace

Answer read_chosen_file(const std::filesystem::path& path, std::chrono::milliseconds wait) {
  auto read = drive::read_any_file(path, wait);
  if (read.ok()) return Answer::value(std::move(read.value()));
  const std::string detail = read_error_detail(read.failure());
  return Answer::error(lang::lang() == "en" ? "Couldn't read " + path.string() + ": " + detail
                                            : "读取 " + path.string() + " 失败：" + detail);
}

void pick_backup_file(framework::Pool& pool, const MainRunner& run_on_main, framework::ReplyFn reply) {
  if (!run_on_main) {
    reply(framework::Response::failure(dialog_failed("no window")));
    return;
  }
  // Finding the backup folder touches the drive, which may hang: never on the main thread.
  blocking(
      pool,
      [] {
        auto found = drive::run_bounded<std::string>(
            [] {
              auto where = drive::resolve_dir(drive::current_places(), false);
              std::error_code ec;
              // With the error_code overload a failed check counts as no folder instead of
              // throwing.
              return where.ok() && std::filesystem::is_directory(where.value().dir, ec)
                         ? where.value().dir.string()
                         : std::string();
            },
            drive::kFileWait);
        // No result and no usable folder both become an empty text rather than an error, and
        // show_dialog then sets no starting folder.
        return Answer::value(found.value_or(std::string()));
      },
      [&pool, run_on_main, reply = std::move(reply)](const Answer& folder) {
        // The work above returns only values, so an error here comes from blocking: the work
        // threw, was cancelled or got no thread.
        if (!folder.ok()) {
          reply(framework::Response::failure(dialog_failed(folder.error_text())));
          return;
        }
        run_on_main(
            [&pool, start = folder.json().get<std::string>(), reply] { show_dialog(pool, start, reply); });
      });
}

}  // namespace mirelo::backup
