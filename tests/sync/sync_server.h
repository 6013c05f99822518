#pragma once
// The loopback sync server of tests/sync-server, one process per fixture, stopped with it.

#include <sys/types.h>

#include <string>

namespace mirelo::test {

class SyncServer {
 public:
  // `auth` "user:password" makes the server ask every request for that login.
  explicit SyncServer(const std::string& auth = "");
  ~SyncServer();
  SyncServer(const SyncServer&) = delete;
  SyncServer& operator=(const SyncServer&) = delete;

  [[nodiscard]] bool running() const { return port_ > 0; }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Arms a fault for the next `count` requests whose "METHOD /path?query" matches `path`; `body`
  // is the answer of the mode "json".
  void arm(const std::string& path, const std::string& mode, int status = 500, int count = 1,
           const std::string& body = "") const;
  void clear() const;

  // The requests the server has served (fault answers included) since the start or the last reset.
  [[nodiscard]] int requests() const;
  void reset_requests() const;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace mirelo::test
