#pragma once
// A file of ours that cannot be read is moved out of the way, never emptied: the next save
// would otherwise overwrite what the user may still want back.

#include <filesystem>
#include <optional>
#include <string>

namespace mirelo::notify {

// Renames dir/name to dir/name.unreadable-<milliseconds since the epoch> and logs where it went
// (or why it could not be moved). Answers the new path when it was moved.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& dir, const std::string& name);

}  // namespace mirelo::notify
