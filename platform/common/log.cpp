/*
 * Writes tagged lines to standard error unless a process-wide count of live LogSilence objects is
 * above zero. Each object adds one and takes it back when destroyed, so overlapping silences, even
 * from several threads, end only with the last one.
 */
#include "platform/common/log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace mirelo::platform {

namespace {
std::atomic<int> silences{0};
}  // namespace

LogSilence::LogSilence() { silences.fetch_add(1); }
LogSilence::~LogSilence() { silences.fetch_sub(1); }

void log_line(std::string_view category, std::string_view message) {
  if (silences.load() > 0) {
    return;
  }
  std::string line;
  // The 4 covers the two brackets, the space and the newline.
  line.reserve(category.size() + message.size() + 4);
  line.append("[").append(category).append("] ").append(message).append("\n");
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // Nowhere left to report a failing log.
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace mirelo::platform
