#pragma once
// A private session bus with a fake notification server on it (python3-dbusmock's notification
// daemon template), for the tests that watch notifications reach the desktop.

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/glib_ptr.h"

namespace mirelo::notify::test {

// One Notify call as the fake server received it.
struct NotifyCall {
  double at_seconds = 0;  // wall-clock time of the call
  std::string app_name;
  std::string app_icon;
  std::string desktop_entry;  // the "desktop-entry" hint
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  int urgency = -1;
  std::string sound_file;
  std::string sound_name;
};

class FakeServer {
 public:
  // Starts a private bus (DBUS_SESSION_BUS_ADDRESS points at it from now on) and, when
  // `with_server`, the fake notification server on it.
  explicit FakeServer(bool with_server = true);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::vector<NotifyCall> notify_calls();
  std::vector<guint32> close_calls();
  // Emits a signal of the notification interface from the server's own connection.
  void emit_from_server(const char* signal, GVariant* args);
  // Emits the same kind of signal from the test's connection, which does not own the name.
  void emit_from_stranger(const char* signal, GVariant* args);
  // Makes the server's GetServerInformation hang for `seconds`.
  void stall_server_information(int seconds);
  // Starts the fake notification server on the bus (the constructor does unless told not to).
  void start_server();
  // Stops and resumes the server process: calls to it wait unanswered meanwhile.
  void freeze();
  void thaw();

 private:
  platform::VariantPtr mock_call(const char* method, GVariant* args);

  platform::GObjectPtr<GTestDBus> bus_;
  platform::GObjectPtr<GSubprocess> server_;
  platform::GObjectPtr<GDBusConnection> connection_;
};

// Sends `signal` to the process at once. (GSubprocess hands the sending to GLib's worker thread,
// which may get to it only after the caller's next steps.)
void signal_now(GSubprocess* process, int signal);

// Polls `done` (with a bounded wait) until it holds; answers whether it did.
template <typename F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(8)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    g_usleep(gulong{20} * 1000);
  }
  return done();
}

// A temporary folder removed with its content at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mirelo::notify::test
