#pragma once
// The fatal path: fatal signals and uncaught exceptions write a crash record into the data folder
// (sent at the next start), then the process ends as it would have without us.
//
// The signal handler runs with the heap and every lock possibly broken, so it uses only
// async-signal-safe calls (open, write, read, close, clock_gettime, sigaction, raise) on buffers
// reserved when the hooks are armed; backtrace() is primed at arming so its first call inside the
// handler does not load a library.

#include <filesystem>

namespace mirelo::telemetry {

// Installs the handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) and the
// terminate handler; the record goes to record_path (created 0600). False when the path does
// not fit the reserved buffer. Arming again only changes the path.
bool arm_fatal_hooks(const std::filesystem::path& record_path);

// Restores the previous handlers; from then on a crash writes nothing.
void disarm_fatal_hooks();

}  // namespace mirelo::telemetry
