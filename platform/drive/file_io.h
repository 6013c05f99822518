#pragma once
// The POSIX pieces the backup folder's operations share: descriptors, the folder lock, whole
// reads and writes, and the failures they give. Not part of the layer's interface.

#include <sys/types.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/drive/backup_folder.h"

namespace mirelo::drive::io {

std::error_code last_error();
Failure system_failure(std::error_code error);
Failure errno_failure();
// A failure about one backup name.
Failure named(Failure::Kind kind, std::string_view name);

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

// open(2), again while interrupted.
int open_retrying(const char* path, int flags);
bool is_dir(const std::filesystem::path& path);
double ms_of(const struct timespec& t);
double now_ms();
// The real path of an open descriptor (what it refers to after every link was followed).
std::optional<std::filesystem::path> real_path_of(int fd);
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// A shared or exclusive flock on the folder, held while the object lives. Retried without
// blocking up to kLockWait; file systems without locks are used unlocked.
class FolderLock {
 public:
  static std::variant<FolderLock, std::error_code> take(const std::filesystem::path& dir, bool exclusive);

 private:
  explicit FolderLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

std::error_code write_all(int fd, std::string_view bytes);
// Reads an open regular file whole, refusing more than kMaxBackupBytes and text that is not UTF-8.
Outcome<std::string> read_open_file(const Fd& fd, const std::filesystem::path& shown);

}  // namespace mirelo::drive::io
