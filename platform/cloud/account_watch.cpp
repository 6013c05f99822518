/*
 * Runs a private GLib context and loop on one thread and turns the monitor's signals into calls of
 * the owner's callback. The constructor makes the monitor and connects the handler before the
 * thread starts. The destructor ends and joins that thread before it takes the monitor apart, so
 * no callback can meet a half-destroyed object.
 */
#include "platform/cloud/account_watch.h"

namespace mirelo::cloud {
namespace {

void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer user) {
  // A plain CHANGED event is passed over, since one write can send many of them before
  // CHANGES_DONE_HINT.
  if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
      event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
      event == G_FILE_MONITOR_EVENT_MOVED_IN || event == G_FILE_MONITOR_EVENT_MOVED_OUT ||
      event == G_FILE_MONITOR_EVENT_RENAMED) {
    (*static_cast<std::function<void()>*>(user))();
  }
}

}  // namespace

AccountWatch::AccountWatch(const std::filesystem::path& file, std::function<void()> changed)
    : changed_(std::move(changed)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_.get(), FALSE)) {
  // The monitor delivers on the context that is the thread default when it is made.
  g_main_context_push_thread_default(context_.get());
  platform::GObjectPtr<GFile> gfile(g_file_new_for_path(file.c_str()));
  monitor_.reset(g_file_monitor_file(gfile.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  g_main_context_pop_thread_default(context_.get());
  if (monitor_) g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&on_changed), &changed_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_.get());
    g_main_loop_run(loop_.get());
    g_main_context_pop_thread_default(context_.get());
  });
}

AccountWatch::~AccountWatch() {
  // The quit is queued on the loop's own context, so it also works when the thread has not entered
  // the loop yet; g_main_loop_run would undo a direct quit made before it.
  g_main_context_invoke(
      context_.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get());
  if (thread_.joinable()) thread_.join();
  if (monitor_) {
    g_signal_handlers_disconnect_by_data(monitor_.get(), &changed_);
    g_file_monitor_cancel(monitor_.get());
  }
}

}  // namespace mirelo::cloud
