// A process that reports crashes to the DSN given on its command line, then does what its first
// argument says: start and quit, crash on a fatal signal, die of an uncaught exception, raise the
// test crash, or turn reporting off.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "src/telemetry/telemetry.h"

using namespace mirelo;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  telemetry::Settings settings{argv[2], {}};
  settings.transport.connect_timeout_ms = 1000;
  settings.transport.total_timeout_ms = 1500;
  settings.transport.allow_loopback_http = true;
  if (mode == "off") return telemetry::set_enabled(false) ? 1 : 0;
  auto guard = telemetry::init(settings);
  // A task the process holds when it fails; nothing of it may reach a report.
  volatile const char* task_title = "Buy milk for Anna";
  (void)task_title;
  if (mode == "signal") (void)std::raise(SIGSEGV);
  if (mode == "throw") {
    const char* home = std::getenv("HOME");
    std::thread([home] {
      throw std::runtime_error(std::string("cannot open ") + (home ? home : "") + "/Documents/report.txt");
    }).join();
  }
  if (mode == "self-test") telemetry::raise_test_crash();
  return guard ? 0 : 3;
}
