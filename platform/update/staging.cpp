#include "platform/update/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "update-";
constexpr std::string_view kLockSuffix = ".lock";

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

fs::path lock_of(const fs::path& folder) { return folder.string() + std::string(kLockSuffix); }

bool same_file(int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The lock file of `folder`, locked, when no other process holds it; -1 otherwise.
int take_lock(const fs::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  // Another cleaner may have removed and replaced it between the open and the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, lock)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Staged::Staged(fs::path folder, int lock_fd) : folder_(std::move(folder)), lock_fd_(lock_fd) {}

Staged::~Staged() {
  std::error_code ec;
  // The folder first: a lock file without its folder is harmless, a folder without its lock
  // file would count as abandoned.
  fs::remove_all(folder_, ec);
  fs::remove(lock_of(folder_), ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::variant<std::unique_ptr<Staged>, std::string> make_staging(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return errno_text(parent.string(), ec.value());
  ::chmod(parent.c_str(), 0700);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // The lock file comes first, so its folder never exists unguarded.
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX" + std::string(kLockSuffix))).string();
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(kLockSuffix.size()), O_CLOEXEC);
    if (fd < 0) return errno_text(parent.string(), errno);
    const fs::path lock = pattern;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, lock)) {
      ::close(fd);
      continue;
    }
    const fs::path folder = pattern.substr(0, pattern.size() - kLockSuffix.size());
    if (::mkdir(folder.c_str(), 0700) == 0) return std::make_unique<Staged>(folder, fd);
    const int err = errno;
    fs::remove(lock, ec);
    ::close(fd);
    if (err != EEXIST) return errno_text(folder.string(), err);
  }
  return errno_text(parent.string(), EEXIST);
}

void remove_stale_staging(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const bool is_lock = name.size() > kLockSuffix.size() &&
                         name.compare(name.size() - kLockSuffix.size(), kLockSuffix.size(), kLockSuffix) == 0;
    const fs::path folder = is_lock ? parent / name.substr(0, name.size() - kLockSuffix.size()) : it->path();
    const fs::path lock = lock_of(folder);
    std::error_code gone;
    if (is_lock) {
      const int fd = take_lock(lock);
      if (fd < 0) continue;
      fs::remove_all(folder, gone);
      fs::remove(lock, gone);
      ::close(fd);
    } else if (!fs::exists(fs::symlink_status(lock, gone))) {
      // A folder is made only while its lock file exists, and removed before it.
      fs::remove_all(folder, gone);
    }
  }
}

}  // namespace mirelo::platform::update
