// Two processes on one data folder that do not share a session bus (two logins, or a second
// display): the application started second must refuse, say why, and write nothing. The first
// holder here is this test process; the second is the real program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/folder_lock.h"
#include "platform/common/identity.h"

// Last: Xlib defines macros (None, Success, Bool) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace mirelo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kWindowBound = std::chrono::seconds(30);
constexpr auto kExitBound = std::chrono::seconds(20);

// Every entry under `root` with what would change if it were written: kind, size, modification.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    out[entry.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

struct Program {
  pid_t pid = -1;
  int stderr_fd = -1;
  std::string stderr_text;

  // Takes what the program has written to standard error so far without waiting.
  void drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(stderr_fd, buffer, sizeof buffer);
      if (n <= 0) return;
      stderr_text.append(buffer, static_cast<std::size_t>(n));
    }
  }
};

// The program with its own HOME and XDG folders, the given UI language and a session bus that
// does not exist, so it cannot hand over to anything and goes on as the only instance it sees.
Program start(const fs::path& root, const std::string& language) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "LANGUAGE" || name == "LANG" || name.rfind("LC_", 0) == 0 || name.rfind("XDG_", 0) == 0 ||
        name == "HOME" || name == "DBUS_SESSION_BUS_ADDRESS" || name.rfind("MIRELO_", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  for (const std::string& extra : {
           "HOME=" + (root / "home").string(),
           "XDG_DATA_HOME=" + (root / "share").string(),
           "XDG_CONFIG_HOME=" + (root / "config").string(),
           "XDG_CACHE_HOME=" + (root / "cache").string(),
           "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "no-bus").string(),
           "LANGUAGE=" + language,
           std::string("NO_AT_BRIDGE=1"),
           std::string("GSETTINGS_BACKEND=memory"),
           std::string("GDK_BACKEND=x11"),
       }) {
    env.push_back(extra);
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::string binary = MIRELO_BINARY;
  char* argv[] = {binary.data(), nullptr};
  Program program;
  EXPECT_EQ(::posix_spawn(&program.pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  program.stderr_fd = fds[0];
  return program;
}

// Waits for the program's end; nullopt (and the program killed) when it is still running after
// the bound.
std::optional<int> wait_exit(Program& program, Clock::duration bound) {
  const auto deadline = Clock::now() + bound;
  int status = 0;
  while (::waitpid(program.pid, &status, WNOHANG) == 0) {
    program.drain();
    if (Clock::now() > deadline) {
      ::kill(program.pid, SIGKILL);
      ::waitpid(program.pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  program.drain();
  return status;
}

struct XDisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

std::optional<unsigned long> cardinal_property(Display* x, Window w, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1, False, type, &actual, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

std::string text_property(Display* x, Window w, const char* name) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1024, False,
                         XInternAtom(x, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return {};
  }
  std::string value(reinterpret_cast<char*>(data), count);
  XFree(data);
  return value;
}

// A shown top-level window of the process `pid`, as the toolkit marks its windows.
std::optional<Window> shown_window_of(Display* x, pid_t pid) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    if (cardinal_property(x, children[i], "_NET_WM_PID", XA_CARDINAL) == static_cast<unsigned long>(pid)) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the user closes a window.
void close_window(Display* x, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &event);
  XFlush(x);
}

class SecondInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    std::string pattern = (fs::temp_directory_path() / "mirelo-instance-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(data_dir());
    fs::permissions(data_dir(), fs::perms::owner_all);
    // Legacy data that an instance which went on would copy in at once.
    fs::create_directories(root_ / "share" / (std::string(platform::kIdentifier) + ".mac"));
    std::ofstream(root_ / "share" / (std::string(platform::kIdentifier) + ".mac") / "mirelo-data.json")
        << R"({"tasks":[]})";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  fs::path data_dir() const { return root_ / "share" / platform::kIdentifier; }

  fs::path root_;
};

TEST_F(SecondInstanceTest, RefusesInADialogAndTheLogExitsAndWritesNothing) {
  std::unique_ptr<Display, XDisplayClose> x(XOpenDisplay(nullptr));
  ASSERT_TRUE(x) << "cannot open the display";
  // Other tests share the display, and their windows can vanish between listing and asking about
  // them; Xlib's default handler would end this process for that. The calls report such a failure
  // by their own results, which the helpers check.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  struct Case {
    const char* language;
    std::string line;  // {dir} stands for the data folder
  };
  const std::vector<Case> cases = {
      {"en",
       "[data] Another Mirelo is using this data folder ({dir}). Quit that one first, then open Mirelo "
       "again.\n"},
      {"zh_CN", "[data] 另一个 Mirelo 正在使用这个数据文件夹（{dir}）。请先退出它，再打开 Mirelo。\n"},
  };
  const platform::FolderLock first = platform::FolderLock::take(data_dir(), "mirelo-app.lock");
  ASSERT_EQ(first.state(), platform::FolderLock::State::Held) << first.error().message();
  const auto before = snapshot(root_ / "share");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Program second = start(root_, c.language);
    std::optional<Window> dialog;
    for (const auto deadline = Clock::now() + kWindowBound; !dialog && Clock::now() < deadline;) {
      if (::waitpid(second.pid, nullptr, WNOHANG) != 0) break;
      dialog = shown_window_of(x.get(), second.pid);
      if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(dialog.has_value()) << "no window shown; standard error:\n" << second.stderr_text;
    EXPECT_EQ(text_property(x.get(), *dialog, "_NET_WM_NAME"), "Mirelo");
    EXPECT_EQ(cardinal_property(x.get(), *dialog, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              XInternAtom(x.get(), "_NET_WM_WINDOW_TYPE_DIALOG", False));
    close_window(x.get(), *dialog);

    const auto status = wait_exit(second, kExitBound);
    ::close(second.stderr_fd);
    ASSERT_TRUE(status.has_value()) << "still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    std::string line = c.line;
    line.replace(line.find("{dir}"), 5, data_dir().string());
    EXPECT_NE(second.stderr_text.find(line), std::string::npos) << second.stderr_text;
    EXPECT_EQ(snapshot(root_ / "share"), before);
  }
}

}  // namespace
}  // namespace mirelo
