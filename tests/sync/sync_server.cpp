/*
 * Runs the Node sync server as a child process and controls it over HTTP. The constructor forks,
 * then waits for the port number on the child's output; until that is read, running() stays false
 * and url() is of no use. The destructor ends and reaps the child. Faults and request counts are
 * kept in the server and reached through its own /_mirelo_ paths.
 */
#include "tests/sync/sync_server.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "platform/cloud/http.h"

namespace mirelo::test {

SyncServer::SyncServer(const std::string& auth) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    if (!auth.empty()) setenv("MIRELO_SYNC_AUTH", auth.c_str(), 1);
    execlp("node", "node", MIRELO_SYNC_SERVER_JS, static_cast<char*>(nullptr));
    // Reached when node could not be started. _exit skips the exit handlers and stream buffers
    // copied from the test process.
    _exit(127);
  }
  close(in[0]);
  // While this copy of the write end stayed open, read could not report the end of output if the
  // child died early.
  close(out[1]);
  stdin_ = in[1];
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The 15 seconds apply to each wait, not to the whole loop.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // The newline proves the number is complete: "431" could be the first part of "43125".
  if (line.find('\n') != std::string::npos) port_ = std::stoi(line);
}

SyncServer::~SyncServer() {
  if (stdin_ >= 0) close(stdin_);  // the server ends when its input closes
  // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void SyncServer::arm(const std::string& path, const std::string& mode, int status, int count,
                     const std::string& body) const {
  cloud::HttpRequest r;
  r.method = "POST";
  r.url = url() + "/_mirelo_fault";
  r.body =
      nlohmann::json{{"path", path}, {"mode", mode}, {"status", status}, {"count", count}, {"body", body}}
          .dump();
  cloud::http_send(r);
}

int SyncServer::requests() const {
  cloud::HttpRequest r;
  r.url = url() + "/_mirelo_requests";
  // Parsing without exceptions turns an unreadable answer into a value that is no object, so the
  // result is -1, distinct from a true count of 0.
  const auto answer = nlohmann::json::parse(cloud::http_send(r).body, nullptr, false);
  return answer.is_object() && answer.contains("count") && answer["count"].is_number_integer()
             ? answer["count"].get<int>()
             : -1;
}

void SyncServer::reset_requests() const {
  cloud::HttpRequest r;
  r.method = "POST";
  r.url = url() + "/_mirelo_requests/reset";
  r.body = "{}";
  cloud::http_send(r);
}

void SyncServer::clear() const {
  cloud::HttpRequest r;
  r.method = "POST";
  r.url = url() + "/_mirelo_fault/clear";
  r.body = "{}";
  cloud::http_send(r);
}

}  // namespace mirelo::test
