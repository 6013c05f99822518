// A development build started without its server: the window says so instead of staying empty.

#include "platform/framework/dev_server_view.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace mirelo::framework {
namespace {

using std::chrono::milliseconds;

bool run_until(const std::function<bool()>& done, milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// A loopback port that nothing listens on: bound for a moment, then let go.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

TEST(DevServerView, AMissingServerIsSaidInTheWindow) {
  ::setenv("LANGUAGE", "en", 1);
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const int port = closed_port();
  ASSERT_NE(port, 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  say_when_dev_server_missing(view, origin);
  webkit_web_view_load_uri(view, (origin + "/").c_str());
  const auto title = [view] {
    const char* text = webkit_web_view_get_title(view);
    return std::string(text != nullptr ? text : "");
  };
  EXPECT_TRUE(
      run_until([&] { return title() == "The development server isn’t running"; }, milliseconds(20000)))
      << "title: " << title();
  // The page stands in for the server's own address, so its link tries the server again.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), origin + "/");
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace mirelo::framework
