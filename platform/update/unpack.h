#pragma once
// Unpacking a verified package into its staging folder, and the checks of the tree it gives
// before anything of it may replace the prefix.

#include <filesystem>
#include <string>

#include "platform/update/settings.h"

namespace mirelo::platform::update {

// Unpacks `archive` (tar, gzip or xz) into the existing folder `into`: only files, folders and
// symbolic links, none written through a link or outside `into`; no hard links, devices or
// special bits; sizes and counts capped by `limits`; every folder owner readable, writable and
// searchable. Empty on success. Given up when `cancel` is cancelled.
std::string extract(const std::filesystem::path& archive, const std::filesystem::path& into,
                    const Limits& limits, const Cancel* cancel);

// Empty when every symbolic link in `tree`, followed through the tree's own links to any depth,
// stays inside it (and none is absolute); otherwise why not.
std::string check_links(const std::filesystem::path& tree);

// Empty when `tree` is a whole install of this application: bin/ a real folder holding the
// executable and its companions (regular files the owner may run) and nothing else, and a list
// of installed files that names everything in the tree. Otherwise why not.
std::string check_tree(const std::filesystem::path& tree, const Settings& settings);

}  // namespace mirelo::platform::update
