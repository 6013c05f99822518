/*
 * One background thread accepts connections one at a time, reads each request, stores its first
 * line and body under a mutex and wakes whoever sits in wait_for. The test's thread gets copies of
 * those lists, so it never holds a reference into data the server thread is changing. The
 * constructor is listening before it starts the thread, so port and dsn can be used as soon as the
 * object exists.
 */
#pragma once
// A loopback HTTP receiver standing in for the reporting service: it records each request body
// and answers 200, or (stalling) reads the request and never answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace mirelo::telemetry::testing {

class Receiver {
 public:
  enum class Mode { Answer, Stall };

  explicit Receiver(Mode mode = Mode::Answer) : mode_(mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so bind picks a free one and getsockname below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A receiver that is not listening would only show up later as a confusing missing report.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      if (fd_ >= 0) ::close(fd_);
      throw std::system_error(error, std::system_category(), "test receiver on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Receiver() {
    // The thread uses the descriptors, so it is joined before they are closed. An idle thread sees
    // the flag within one 50 ms poll; one waiting on a silent client can take up to 2 seconds
    // more.
    stop_ = true;
    thread_.join();
    for (int fd : open_) ::close(fd);
    ::close(fd_);
  }

  int port() const { return port_; }

  // "http://<key>@127.0.0.1:<port>/42"
  std::string dsn() const {
    return "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(port_) + "/42";
  }

  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

  // Waits until `count` requests arrived or the time is up; answers the bodies received.
  std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested under the lock before waiting, so requests that arrived before this
    // call count too.
    arrived_.wait_for(lock, limit, [&] { return bodies_.size() >= count; });
    return bodies_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char chunk[4096];
      // The full size is unknown until the blank line has arrived. With the blank line at offset
      // 100 and a Content-Length of 20, need becomes 100 + 4 + 20 = 124 bytes.
      std::size_t need = std::string::npos;
      while (need == std::string::npos || request.size() < need) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 2000) <= 0) break;
        const ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
        const auto end = request.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          const auto at = request.find("Content-Length: ");
          const std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
          need = end + 4 + length;
        }
      }
      const auto head_end = request.find("\r\n\r\n");
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(request.substr(0, request.find("\r\n")));
        // A request that broke off early is still recorded, with an empty body if its headers
        // never ended, so wait_for counts it as well.
        bodies_.push_back(head_end == std::string::npos ? std::string() : request.substr(head_end + 4));
      }
      arrived_.notify_all();
      if (mode_ == Mode::Stall) {
        // Kept open until the destructor, so that the client meets silence and not a closed
        // connection.
        open_.push_back(client);
        continue;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      (void)!::write(client, answer.data(), answer.size());
      ::close(client);
    }
  }

  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> open_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> bodies_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

}  // namespace mirelo::telemetry::testing
