#pragma once
// Crash reporting of the native host: the user's switch (the "telemetry-off" marker in the data
// folder), the client started at launch, the test crash, and the two commands the settings page
// uses.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/common/env.h"
#include "src/answer.h"
#include "src/telemetry/client.h"

namespace mirelo::telemetry {

inline constexpr const char* kEnvironment = "production";
inline constexpr const char* kTestCrashMessage = "Mirelo desktop Sentry test (MIRELO_SENTRY_TEST)";

// "mirelo-desktop@<version>": the release crash reports name.
std::string release();

// What this build reports to. An empty DSN means the build does not allow reporting.
struct Settings {
  std::string dsn;
  TransportOptions transport;
};
Settings build_settings();

// data folder/"telemetry-off"; nothing when the data folder cannot be located (no home folder).
std::optional<std::filesystem::path> marker_path(const platform::EnvLookup& env = platform::process_env());

// True when there is no marker path or the marker certainly does not exist. A marker whose
// presence cannot be checked (its folder unreadable) counts as present: the user may have said no.
bool user_enabled(const platform::EnvLookup& env = platform::process_env());

// Keeps the client for the life of the process; dropping it waits at most 2 seconds for queued
// reports and removes the fatal hooks.
class Guard {
 public:
  explicit Guard(std::shared_ptr<Client> client);
  ~Guard();
  Guard(Guard&& other) noexcept = default;
  Guard& operator=(Guard&&) = delete;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::shared_ptr<Client> client_;
};

// Starts the client as the process's current one, sends the crash records an earlier run left
// and arms the fatal hooks. Nothing when the user turned reporting off (pending records are then
// deleted unsent) or the build does not allow it. A DSN that does not parse stops the process.
std::optional<Guard> init(const Settings& settings = build_settings());

// Sends a fatal report of a caught failure through the current client, if one runs.
void report_fatal(const std::string& type, const std::string& message, const char* mechanism);

// The test crash of MIRELO_SENTRY_TEST: a thread fails with the test message; the failure is
// caught inside it, reported as fatal and written to standard error, and the thread is joined.
void raise_test_crash();

// Success, or the system's error text ("no HOME" without a marker path).
std::optional<std::string> set_enabled(bool on);

// TelemetryConfig: enabled, build_allows, user_enabled, dsn, release, environment, self_test.
Json config(const Settings& settings = build_settings());

Answer cmd_telemetry_config();
Answer cmd_telemetry_set_enabled(bool on);

}  // namespace mirelo::telemetry
