#pragma once
// The system log stand-in: one line on standard error, tagged with its category ("[data] ...").

#include <string_view>

namespace mirelo::platform {

// Writes "[category] message\n" with a single write so lines from several threads never interleave.
void log_line(std::string_view category, std::string_view message);

// Drops log lines while it lives (process-wide): the start-up probe's standard error must hold
// its own two lines only, as the system log it stands in for never writes there.
class LogSilence {
 public:
  LogSilence();
  ~LogSilence();
  LogSilence(const LogSilence&) = delete;
  LogSilence& operator=(const LogSilence&) = delete;
};

}  // namespace mirelo::platform
