#pragma once
// Files holding user data: read whole, or replaced atomically and durably. A replace writes a
// temporary file in the same folder (created 0600), flushes it to the device, renames it over
// the target and flushes the folder, so a crash leaves the old file or the new one, never a mix.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace mirelo::platform {

struct ReplaceFailure {
  // write: creating, writing or flushing the temporary file (the target is untouched);
  // replace: renaming it over the target or flushing the folder afterwards.
  enum class Stage { Write, Replace };
  Stage stage;
  std::error_code error;
};

// Replaces dir/name with `content` through dir/temp_name. The temporary file is left behind
// when a step fails; the next replace truncates it.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& dir, const std::string& name,
                                           const std::string& temp_name, std::string_view content);

// Copies `source` to dir/name through the same temporary-file-and-rename path as replace_file,
// so a copy interrupted half-way never leaves a partial target. Reading the source fails with
// Stage::Write, as nothing has been replaced yet.
std::optional<ReplaceFailure> copy_file_replacing(const std::filesystem::path& source,
                                                  const std::filesystem::path& dir, const std::string& name,
                                                  const std::string& temp_name);

// The whole content of a file.
std::error_code read_file(const std::filesystem::path& path, std::string& out);

}  // namespace mirelo::platform
