#include "platform/common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/common/private_file.h"

namespace mirelo::platform {

FolderLock FolderLock::take(const std::filesystem::path& dir, const std::string& name) {
  FolderLock lock;
  const std::filesystem::path path = dir / name;
  // Read-only is enough to lock and still works in a folder that has turned read-only once the
  // file exists. O_NOFOLLOW: a link under the name is no lock file of ours; O_NONBLOCK: neither
  // is a FIFO, and opening one must not wait.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    lock.error_ = {errno, std::system_category()};
    return lock;
  }
  lock.fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    lock.error_ = {errno, std::system_category()};
    return lock;
  }
  if (!S_ISREG(st.st_mode)) {
    lock.error_ = make_error_code(FileRefusal::not_regular);
    return lock;
  }
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    lock.state_ = errno == EWOULDBLOCK ? State::busy : State::failed;
    lock.error_ = {errno, std::system_category()};
    return lock;
  }
  // A file created by an older build or by hand may carry wider bits; it holds nothing, so a
  // failure to narrow them costs nothing.
  if ((st.st_mode & 07777) != 0600) static_cast<void>(::fchmod(fd, 0600));
  lock.state_ = State::held;
  lock.error_ = {};
  return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), error_(other.error_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
    error_ = other.error_;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mirelo::platform
