// The open-file dialog of `pick_backup_file` on a real display: it opens in the backup folder,
// offers only backup files, and answers the chosen file's text or null when cancelled.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "platform/common/glib_ptr.h"
#include "platform/framework/main_thread.h"
#include "src/backup_file.h"
#include "src/lang.h"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// The file chooser window the dialog shows, once it is on screen.
GtkWidget* find_chooser() {
  for (int round = 0; round < 2000; ++round) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      if (GTK_IS_FILE_CHOOSER(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
        found = GTK_WIDGET(it->data);
      }
    }
    g_list_free(toplevels);
    if (found != nullptr) return found;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return nullptr;
}

std::optional<framework::Response> wait_for(std::future<framework::Response>& answer) {
  for (int round = 0; round < 4000; ++round) {
    if (answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return answer.get();
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return std::nullopt;
}

class BackupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    // Owned by this thread for the whole test, as a running main loop owns it: work handed to the
    // main thread from the pool is then queued, never run on the pool thread.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    acquired_ = true;
    lang::pin_language_for_tests("en");
    char pattern[] = "/tmp/mirelo-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    backups_ = home_ / "Library" / "Mobile Documents" / "iCloud~app~mirelo~desktop" / "Documents" / "backups";
    fs::create_directories(backups_);
    std::ofstream(backups_ / "latest.json") << R"({"from":"phone"})";
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
  }
  void TearDown() override {
    if (acquired_) g_main_context_release(nullptr);
    lang::pin_language_for_tests(std::nullopt);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::future<framework::Response> open() {
    auto promise = std::make_shared<std::promise<framework::Response>>();
    backup::pick_backup_file(pool_, &framework::invoke_on_main,
                             [promise](framework::Response r) { promise->set_value(std::move(r)); });
    return promise->get_future();
  }

  bool acquired_ = false;
  fs::path home_;
  fs::path backups_;
  framework::Pool pool_;
};

TEST_F(BackupDialog, OpensInTheBackupFolderAndAnswersTheChosenText) {
  auto answer = open();
  GtkWidget* chooser = find_chooser();
  ASSERT_NE(chooser, nullptr);
  // The dialog loads its folder in the background.
  platform::GCharPtr folder;
  for (int round = 0; round < 2000 && !folder; ++round) {
    g_main_context_iteration(nullptr, FALSE);
    folder.reset(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
    if (!folder) g_usleep(5000);
  }
  ASSERT_TRUE(folder);
  EXPECT_EQ(fs::path(folder.get()), backups_);
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Mirelo Backup");

  ASSERT_TRUE(
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), (backups_ / "latest.json").c_str()));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  auto response = wait_for(answer);
  ASSERT_TRUE(response.has_value());
  ASSERT_TRUE(response->ok) << response->error;
  EXPECT_EQ(response->value, "{\"from\":\"phone\"}");
}

TEST_F(BackupDialog, CancellingAnswersNull) {
  auto answer = open();
  GtkWidget* chooser = find_chooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  auto response = wait_for(answer);
  ASSERT_TRUE(response.has_value());
  EXPECT_TRUE(response->ok);
  EXPECT_TRUE(response->value.is_null());
}

}  // namespace
}  // namespace mirelo
