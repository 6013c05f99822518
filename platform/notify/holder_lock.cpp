#include "holder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "agent_protocol.h"
#include "set_aside.h"

namespace mirelo::notify {

namespace {

// What stands under the lock's name when it is not a regular file; nothing when it is one or
// when nothing does.
const char* broken_kind(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  if (S_ISLNK(st.st_mode)) return "is a link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  return "is not a regular file";
}

// Held while the descriptor is open; the folder's own lock, never waited on for long.
class FolderItselfLocked {
 public:
  explicit FolderItselfLocked(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // Whoever holds it only looks at one name and renames it: a few tries a little apart suffice.
    constexpr int kTries = 100;
    constexpr useconds_t kApart = 20'000;
    for (int i = 0; i < kTries; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      ::usleep(kApart);
    }
  }
  ~FolderItselfLocked() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderItselfLocked(const FolderItselfLocked&) = delete;
  FolderItselfLocked& operator=(const FolderItselfLocked&) = delete;

  [[nodiscard]] bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

platform::FolderLock take_holder_lock(const std::filesystem::path& dir) {
  platform::FolderLock lock = platform::FolderLock::take(dir, agent::kLockFile);
  if (lock.state() != platform::FolderLock::State::Failed || broken_kind(dir / agent::kLockFile) == nullptr) {
    return lock;
  }
  const FolderItselfLocked folder(dir);
  if (!folder.held()) return lock;
  // Looked at again: another holder may have set it aside and made a proper one meanwhile.
  if (const char* kind = broken_kind(dir / agent::kLockFile)) {
    set_aside(dir, agent::kLockFile, std::string(kind) + ", not a lock file");
  }
  return platform::FolderLock::take(dir, agent::kLockFile);
}

}  // namespace mirelo::notify
