#pragma once
// An advisory lock (flock) on a named file inside a folder, held from `take` until the object is
// destroyed or the process ends. Processes that share the folder agree through it on which one
// of them may write there, whatever their login session, display or session bus. The lock file
// itself holds nothing; it is created 0600 and left in place.

#include <filesystem>
#include <string>
#include <system_error>

namespace mirelo::platform {

class FolderLock {
 public:
  enum class State {
    held,    // this object holds the lock
    busy,    // another open of the file (another process, as a rule) holds it
    failed,  // the lock file cannot be opened or locked; `error` says why
  };

  // Never waits: a lock held elsewhere answers `busy` at once. The descriptor is close-on-exec,
  // so neither a spawned helper nor a restarted program image ever inherits the lock.
  static FolderLock take(const std::filesystem::path& dir, const std::string& name);

  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const std::error_code& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::failed;
  std::error_code error_ = std::make_error_code(std::errc::bad_file_descriptor);
};

}  // namespace mirelo::platform
