#pragma once
// Where the running program was installed from, and the reminder sounds that ship with it.
//
// An installed program lives in <prefix>/bin/ with <prefix>/share/app.mirelo.desktop/ beside it;
// only such a run may post system notifications. A run from a build tree is a development run.

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirelo::notify {

struct Layout {
  bool packaged = false;
  std::filesystem::path resources;  // <prefix>/share/app.mirelo.desktop; empty when not packaged
};

// The layout of the given executable path.
Layout layout_of_executable(const std::filesystem::path& exe);

// The layout of this process, resolved once from /proc/self/exe unless replaced.
Layout current_layout();

// Replaces the process's layout; the notification tests run from the build tree and use it to
// stand in for an installed copy.
void replace_layout(Layout layout);

// The sound file behind a logical sound name. Only "mirelo_<id>.caf" with one of our sound ids
// is accepted, and it must resolve to a regular file inside <resources>/sounds/; anything else
// (another name, a path, a link leading out of the folder, a missing file) is no sound.
std::optional<std::filesystem::path> sound_file(const std::filesystem::path& resources,
                                                std::string_view name);

}  // namespace mirelo::notify
