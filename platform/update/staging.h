#pragma once
// Private staging folders for downloads, one per download, each guarded by a lock file beside
// it for as long as its owner lives. A process ended by a signal leaves its folder unlocked, and
// the next start removes it; a folder whose owner still runs is never touched.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace mirelo::platform::update {

// The folder and its lock go away with this object.
class Staged {
 public:
  Staged(std::filesystem::path folder, int lock_fd);
  ~Staged();
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  Staged(Staged&&) = delete;
  Staged& operator=(Staged&&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path tree() const { return folder_ / "tree"; }

 private:
  std::filesystem::path folder_;
  int lock_fd_;
};

// A new folder "update-XXXXXX" (0700) inside `parent` (made 0700 when missing), its lock held.
std::variant<std::unique_ptr<Staged>, std::string> make_staging(const std::filesystem::path& parent);

// Removes the staging folders (and lock files) inside `parent` that no living process holds.
void remove_stale_staging(const std::filesystem::path& parent);

}  // namespace mirelo::platform::update
