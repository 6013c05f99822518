#include "platform/common/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

class FileRefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file refusal"; }
  std::string message(int value) const override {
    switch (static_cast<FileRefusal>(value)) {
      case FileRefusal::NotRegular:
        return "not a regular file";
      case FileRefusal::TooLarge:
        return "file too large to read";
    }
    return "file refused";
  }
};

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

// The steps once the temporary file is open: private bits, the content, a full flush, the rename
// over the target and a flush of the folder that holds both.
std::optional<ReplaceFailure> fill_and_rename(Fd& fd, const fs::path& temp, const fs::path& target,
                                              std::string_view content) {
  using Stage = ReplaceFailure::Stage;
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
  if (auto ec = sync_dir(target.parent_path())) {
    return ReplaceFailure{Stage::Replace, ec};
  }
  return std::nullopt;
}

// Replaces the regular file `target` (a path without links) through a temporary file of a
// unique name beside it. That folder may be one the user shares with other programs, so the
// name is never a guessable one and the file does not outlive a failed step.
std::optional<ReplaceFailure> replace_beside(const fs::path& target, std::string_view content) {
  std::string temp = (target.parent_path() / (target.filename().string() + ".tmp-XXXXXX")).string();
  // mkostemp opens with O_CREAT | O_EXCL: it only ever creates a new file and never follows a link.
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return ReplaceFailure{ReplaceFailure::Stage::Write, last_error()};
  }
  auto failed = fill_and_rename(fd, temp, target, content);
  if (failed) {
    // Gone already when only the folder flush after the rename failed.
    ::unlink(temp.c_str());
  }
  return failed;
}

struct LinkTarget {
  std::optional<fs::path> file;  // the regular file a link at the path leads to
  std::error_code error;         // the link cannot be followed for another reason
};

// Where a link at `path` finally leads. No file when `path` is not a link or the link dangles:
// then the path itself is replaced.
LinkTarget link_target(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    return {};
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return {};
    }
    return {std::nullopt, last_error()};
  }
  if (::stat(resolved, &st) != 0) {
    return {std::nullopt, last_error()};
  }
  if (!S_ISREG(st.st_mode)) {
    return {std::nullopt, make_error_code(FileRefusal::NotRegular)};
  }
  return {fs::path(resolved), {}};
}

}  // namespace

const std::error_category& file_refusal_category() {
  static const FileRefusalCategory kCategory;
  return kCategory;
}

std::error_code make_error_code(FileRefusal refusal) {
  return {static_cast<int>(refusal), file_refusal_category()};
}

std::optional<ReplaceFailure> replace_file(const fs::path& dir, const std::string& name,
                                           const std::string& temp_name, std::string_view content) {
  using Stage = ReplaceFailure::Stage;
  const fs::path temp = dir / temp_name;
  const fs::path target = dir / name;
  const LinkTarget linked = link_target(target);
  if (linked.error) {
    return ReplaceFailure{Stage::Write, linked.error};
  }
  if (linked.file) {
    return replace_beside(*linked.file, content);
  }
  // O_NOFOLLOW: the temporary name is fixed, so never write through a link planted under it.
  Fd fd(open_retrying(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    return ReplaceFailure{Stage::Write, last_error()};
  }
  return fill_and_rename(fd, temp, target, content);
}

std::optional<ReplaceFailure> copy_file_replacing(const fs::path& source, const fs::path& dir,
                                                  const std::string& name, const std::string& temp_name) {
  std::string content;
  if (auto ec = read_file(source, content)) {
    return ReplaceFailure{ReplaceFailure::Stage::Write, ec};
  }
  return replace_file(dir, name, temp_name, content);
}

std::error_code read_file(const fs::path& path, std::string& out, std::uintmax_t max_bytes) {
  out.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; what it is gets checked right after.
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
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
  if (!S_ISREG(st.st_mode)) {
    return make_error_code(FileRefusal::NotRegular);
  }
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return make_error_code(FileRefusal::TooLarge);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return last_error();
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 65536> buffer{};
  for (;;) {
    // One byte past the cap is enough to tell that the file has grown beyond it.
    const std::uintmax_t room = max_bytes - std::min<std::uintmax_t>(out.size(), max_bytes) + 1;
    const ssize_t n = ::read(fd.get(), buffer.data(), std::min<std::uintmax_t>(buffer.size(), room));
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
    if (out.size() > max_bytes) {
      out.clear();
      out.shrink_to_fit();
      return make_error_code(FileRefusal::TooLarge);
    }
  }
  return {};
}

}  // namespace mirelo::platform
