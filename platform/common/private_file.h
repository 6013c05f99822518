#pragma once
// Files holding user data: read whole, or replaced atomically and durably. A replace writes a
// temporary file in the same folder (created 0600), flushes it to the device, renames it over
// the target and flushes the folder, so a crash leaves the old file or the new one, never a mix.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace mirelo::platform {

// Why a file was refused before anything was read or written, beside the operating system's own
// errors. Callers word these for the user; message() is a plain English fallback for logs.
enum class FileRefusal {
  // A FIFO, device, socket or the like: opening or reading it could wait for ever or never end.
  not_regular = 1,
  // Larger than the cap a caller set; reading it would hold it all in memory.
  too_large,
};
const std::error_category& file_refusal_category();
std::error_code make_error_code(FileRefusal refusal);

// No file of ours comes anywhere near this; anything bigger is refused rather than read.
inline constexpr std::uintmax_t kMaxReadBytes = std::uintmax_t{512} * 1024 * 1024;

struct ReplaceFailure {
  // write: creating, writing or flushing the temporary file (the target is untouched);
  // replace: renaming it over the target or flushing the folder afterwards.
  enum class Stage { write, replace };
  Stage stage;
  std::error_code error;
};

// Replaces dir/name with `content` through dir/temp_name. The temporary file is left behind
// when a step fails; the next replace truncates it.
//
// When dir/name is a symbolic link that leads to a file, the file it leads to is replaced and
// the link is kept: people keep the file in a synced folder through a link, and replacing the
// link would silently leave an old copy there. That replace goes through a temporary file of a
// unique name beside the final target (removed again when a step fails), with the same flushes
// and the same private bits. A link to anything but a regular file is refused; a dangling link
// is replaced by the new file, as a missing file would be.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& dir, const std::string& name,
                                           const std::string& temp_name, std::string_view content);

// Copies `source` to dir/name through the same temporary-file-and-rename path as replace_file,
// so a copy interrupted half-way never leaves a partial target. Reading the source (with the
// rules of read_file) fails with Stage::write, as nothing has been replaced yet.
std::optional<ReplaceFailure> copy_file_replacing(const std::filesystem::path& source,
                                                  const std::filesystem::path& dir, const std::string& name,
                                                  const std::string& temp_name);

// The whole content of a file, following links. Only a regular file is read: anything else is
// refused without waiting (a FIFO with no writer, a device), as is a file over `max_bytes`
// (also one that grows past it while being read). A folder answers EISDIR.
std::error_code read_file(const std::filesystem::path& path, std::string& out,
                          std::uintmax_t max_bytes = kMaxReadBytes);

}  // namespace mirelo::platform

template <>
struct std::is_error_code_enum<mirelo::platform::FileRefusal> : std::true_type {};
