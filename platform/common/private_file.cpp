#include "platform/common/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace mirelo::platform {
namespace fs = std::filesystem;
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now so the caller learns of a failing close; the descriptor is gone either way.
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::error_code write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_error();
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code sync_dir(const fs::path& dir) {
  Fd fd(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return last_error();
  }
  if (::fsync(fd.get()) != 0) {
    return last_error();
  }
  return fd.close();
}

}  // namespace

std::optional<ReplaceFailure> replace_file(const fs::path& dir, const std::string& name,
                                           const std::string& temp_name, std::string_view content) {
  using Stage = ReplaceFailure::Stage;
  const fs::path temp = dir / temp_name;
  const fs::path target = dir / name;
  // O_NOFOLLOW: the temporary name is fixed, so never write through a link planted under it.
  Fd fd(open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    return ReplaceFailure{Stage::Write, last_error()};
  }
  // A temporary file left by an older build may carry wider bits; the rename would keep them.
  if (::fchmod(fd.get(), 0600) != 0) {
    return ReplaceFailure{Stage::Write, last_error()};
  }
  if (auto ec = write_all(fd.get(), content)) {
    return ReplaceFailure{Stage::Write, ec};
  }
  if (::fsync(fd.get()) != 0) {
    return ReplaceFailure{Stage::Write, last_error()};
  }
  if (auto ec = fd.close()) {
    return ReplaceFailure{Stage::Write, ec};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return ReplaceFailure{Stage::Replace, last_error()};
  }
  if (auto ec = sync_dir(dir)) {
    return ReplaceFailure{Stage::Replace, ec};
  }
  return std::nullopt;
}

std::optional<ReplaceFailure> copy_file_replacing(const fs::path& source, const fs::path& dir,
                                                  const std::string& name, const std::string& temp_name) {
  std::string content;
  if (auto ec = read_file(source, content)) {
    return ReplaceFailure{ReplaceFailure::Stage::Write, ec};
  }
  return replace_file(dir, name, temp_name, content);
}

std::error_code read_file(const fs::path& path, std::string& out) {
  out.clear();
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return last_error();
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return last_error();
  }
  if (S_ISDIR(st.st_mode)) {
    return std::make_error_code(std::errc::is_a_directory);
  }
  if (st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      out.clear();
      return last_error();
    }
    if (n == 0) {
      break;
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace mirelo::platform
