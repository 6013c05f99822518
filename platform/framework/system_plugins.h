#pragma once
// Command names of the launch-at-login, self-update and process-restart plug-ins, and the
// restart the process-restart plug-in asks for once the event loop has ended.

#include <filesystem>
#include <string>

namespace mirelo::framework {

inline constexpr const char* kAutostartEnableCommand = "plugin:autostart|enable";
inline constexpr const char* kAutostartDisableCommand = "plugin:autostart|disable";
inline constexpr const char* kAutostartIsEnabledCommand = "plugin:autostart|is_enabled";
inline constexpr const char* kUpdaterCheckCommand = "plugin:updater|check";
inline constexpr const char* kUpdaterDownloadCommand = "plugin:updater|download";
inline constexpr const char* kUpdaterInstallCommand = "plugin:updater|install";
inline constexpr const char* kProcessRestartCommand = "plugin:process|restart";
// Download progress: {"rid", "event": "Started", "data": {"contentLength"}} then
// {"rid", "event": "Progress", "data": {"chunkLength"}}.
inline constexpr const char* kUpdaterProgressEvent = "updater://download";

// The installed program (what a restart or a login starts) and the prefix holding its bin/.
std::filesystem::path installed_executable();
std::filesystem::path installed_prefix();

// True when this build has update settings, the installed prefix holds this application alone
// (everything in it on its list of installed files) and the user may replace it. When it has
// settings but the prefix does not qualify, the reason goes to the log once.
bool update_supported(const std::string& endpoint, const std::string& pubkey);

// After the event loop has ended: when a restart was asked for, replaces the process with the
// installed program and the same arguments. Answers only when there is nothing to do or the
// replacement failed (that failure is written to standard error).
void restart_if_requested(char** argv);

}  // namespace mirelo::framework
