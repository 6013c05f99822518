/*
 * Turns POSIX calls into values the backup operations can pass on: a descriptor, text, a lock, or
 * an error code or Failure built from errno. A read takes the folder lock, opens the file with
 * open_retrying, checks where it really lies with real_path_of, then hands the descriptor to
 * read_open_file. No state is kept here between calls, but errno links each failed call to the
 * helper that reports it, so nothing may run between them that could change it.
 */
#include "platform/drive/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/common/utf8.h"

namespace mirelo::drive::io {
namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }
Failure system_failure(std::error_code error) { return Failure{Failure::Kind::System, error}; }
Failure errno_failure() { return system_failure(last_error()); }
Failure named(Failure::Kind kind, std::string_view name) {
  return Failure{kind, {}, fs::path(std::string(name))};
}

// On failure errno is still that of the last open, and callers read it to tell a missing file from
// other errors.
int open_retrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Follows links, and answers false for any stat error, so an unreachable folder looks the same as
// a missing one.
bool is_dir(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

double ms_of(const struct timespec& t) {
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double now_ms() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count()) /
         1000.0;
}

std::optional<fs::path> real_path_of(int fd) {
  std::array<char, PATH_MAX> buffer{};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink(proc.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::nullopt;
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

// Compares whole path components, not characters: /a/bc is not inside /a/b, while /a/b is inside
// itself. Links and ".." are not resolved here.
bool inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write may take only part: with 4 of 10 bytes written, the loop goes on with the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Outcome<std::string> read_open_file(const Fd& fd, const fs::path& shown) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_failure();
  if (S_ISDIR(st.st_mode)) return system_failure(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return system_failure(std::make_error_code(std::errc::invalid_argument));
  // Checked before the reserve below, so an oversized file costs no memory; exactly 50 MiB still
  // passes.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBackupBytes) {
    return Failure{Failure::Kind::TooLarge, {}, shown};
  }
  // Opened without blocking so that a FIFO could not hold the open; reads block as usual.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_failure();
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (text.size() > kMaxBackupBytes) return Failure{Failure::Kind::TooLarge, {}, shown};
  }
  if (!platform::is_valid_utf8(text)) return Failure{Failure::Kind::NotUtf8, {}, shown};
  return text;
}

std::variant<FolderLock, std::error_code> FolderLock::take(const fs::path& dir, bool exclusive) {
  Fd fd(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return FolderLock(std::move(fd));
    // Copied at once, since the clock call below may change errno.
    const int e = errno;
    if (e == EINTR) continue;
    // An empty Fd stands for "no lock to hold", and callers proceed as if locked.
    if (e == ENOLCK || e == EOPNOTSUPP) return FolderLock(Fd());
    if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      return std::error_code(e, std::system_category());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace mirelo::drive::io
