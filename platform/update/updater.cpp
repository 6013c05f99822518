/*
 * Takes an update from its address to a checked tree ready for install. The key, the signature
 * text and the file name in the address are tested before any folder is made or byte fetched. The
 * package then goes to a file in a new staging folder, is verified, unpacked and checked, in that
 * order, because nothing may be unpacked before its signature holds. Every return with an error
 * destroys the Staged object and with it the folder.
 */
#include "platform/update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/update/minisign.h"
#include "platform/update/unpack.h"

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

// Closes a descriptor on every way out of the scope that opened it.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  FdCloser(FdCloser&&) = delete;
  FdCloser& operator=(FdCloser&&) = delete;
  ~FdCloser() { close(); }

  // Forgetting the number makes a second call harmless; otherwise the destructor could close a
  // descriptor that has since been given to another file.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// write may take only part of the data, so the loop goes on from where it stopped.
std::string write_fully(int fd, const char* data, std::size_t n, const fs::path& file) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return errno_text(file.string(), errno);
    done += static_cast<std::size_t>(w);
  }
  return {};
}

}  // namespace

DownloadResult download(const Settings& settings, const Update& update, const Progress& progress) {
  const auto key = parse_public_key(settings.public_key);
  if (!key) return std::string("the trusted signature key of this build cannot be read");
  const auto signature = signature_text(update.signature);
  if (!signature) return std::string("signature file is malformed");
  if (url_file_name(update.url).empty()) {
    return std::string("signature cannot be matched to the package: its address names no file");
  }

  auto made = make_staging(settings.staging_parent);
  if (auto* error = std::get_if<std::string>(&made)) return *error;
  auto staged = std::move(std::get<std::unique_ptr<Staged>>(made));
  const fs::path archive_path = staged->folder() / "package";

  const int fd = ::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno_text(archive_path.string(), errno);
  FdCloser closer(fd);
  // The reset callback returns nothing, so its failure waits here until the next chunk hands it to
  // fetch.
  std::string reset_error;
  FetchSpec spec{update.url,
                 settings.limits.package_bytes,
                 settings.limits.download_timeout_s,
                 [&] {
                   // Both calls are needed: after 100 bytes, truncating alone would leave the
                   // offset at 100, and the next write would put a gap of zeros before it.
                   if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
                     reset_error = errno_text(archive_path.string(), errno);
                   }
                 },
                 [&](const char* data, std::size_t n) {
                   if (!reset_error.empty()) return reset_error;
                   std::string error = write_fully(fd, data, n, archive_path);
                   // Reported only after the write, so progress never counts bytes that failed to
                   // reach the file.
                   if (error.empty() && progress.chunk) progress.chunk(n);
                   return error;
                 },
                 progress.started};
  if (auto error = fetch(settings, spec); !error.empty()) return error;
  // Brings out write errors the system has put off, before the file is verified.
  if (::fsync(fd) != 0) return errno_text(archive_path.string(), errno);
  closer.close();

  if (auto error = verify_file(*key, *signature, archive_path, settings.limits.package_bytes,
                               expected_trusted_comment(update), settings.cancel.get());
      !error.empty()) {
    return error;
  }

  const fs::path tree = staged->tree();
  if (::mkdir(tree.c_str(), 0755) != 0) return errno_text(tree.string(), errno);
  if (auto error = extract(archive_path, tree, settings.limits, settings.cancel.get()); !error.empty()) {
    return error;
  }
  if (auto error = check_links(tree); !error.empty()) return error;
  if (auto error = check_tree(tree, settings); !error.empty()) return error;
  std::error_code ec;
  // A failure is ignored, as the package goes away with the staging folder anyway.
  fs::remove(archive_path, ec);
  return staged;
}

}  // namespace mirelo::platform::update
