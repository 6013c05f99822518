#pragma once
// A file of ours that cannot be read is moved out of the way, never emptied: the next save
// would otherwise overwrite what the user may still want back.

#include <filesystem>
#include <optional>
#include <string>

namespace mirelo::notify {

// Renames dir/name to dir/name.unreadable-<milliseconds since the epoch> and logs where it went
// (or why it could not be moved), saying what is wrong with it (`why`). Answers the new path
// when it was moved. A link is moved itself, never what it leads to.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& dir, const std::string& name,
                                               const std::string& why = "is unreadable");

}  // namespace mirelo::notify
