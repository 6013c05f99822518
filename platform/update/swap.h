#pragma once
// Replacing the installed prefix with a staged tree in one rename, and what the swap leaves
// beside the prefix: the previous tree (kept until the new build starts) and, after a process
// was killed in the middle of a swap, its unfinished incoming folder.

#include <filesystem>
#include <string>

#include "platform/update/settings.h"
#include "platform/update/staging.h"

namespace mirelo::platform::update {

// Swaps the prefix with the staged tree; the old tree stays beside it (old_prefix) until the new
// build starts and calls remove_old_prefix. Empty on success.
std::string install(const Settings& settings, Staged& staged);

std::filesystem::path old_prefix(const std::filesystem::path& prefix);
void remove_old_prefix(const std::filesystem::path& prefix);
// Removes the incoming folders (".<name>.new-XXXXXX") a swap that never finished left beside it.
void remove_unfinished_swaps(const std::filesystem::path& prefix);

}  // namespace mirelo::platform::update
