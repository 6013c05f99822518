#pragma once
// The one resolver of the application's data folder: $XDG_DATA_HOME/<identifier> (default
// ~/.local/share/<identifier>). The data file, its aside copies, the sync folder and the crash
// records all live there; the legacy folder is its sibling "<identifier>.mac".

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/common/env.h"
#include "platform/common/identity.h"

namespace mirelo::platform {

// Where the folder is, without touching the disk; nullopt when neither XDG_DATA_HOME (absolute
// only, as the XDG rules say) nor a home folder is known.
std::optional<std::filesystem::path> resolve_data_dir(const EnvLookup& env = process_env());

// The user's home folder: HOME, else the password database entry; nullopt when neither is known.
std::optional<std::filesystem::path> home_dir(const EnvLookup& env = process_env());

std::filesystem::path legacy_data_dir(const std::filesystem::path& data_dir);

struct DataDir {
  enum class Failure { None, Unresolved, Create };
  std::filesystem::path path;
  Failure failure = Failure::None;
  std::error_code error;

  [[nodiscard]] bool ok() const { return failure == Failure::None; }
};

// Resolves the folder and creates it with any missing parents, all mode 0700: the folder holds
// the user's whole data set. An existing folder is left as it is.
DataDir ensure_data_dir(const EnvLookup& env = process_env());

}  // namespace mirelo::platform
