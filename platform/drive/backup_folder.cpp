#include "platform/drive/backup_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <thread>

#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "platform/common/sync_account.h"
#include "platform/common/utf8.h"

namespace mirelo::drive {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kJson = ".json";
constexpr std::string_view kPlaceholderSuffix = ".icloud";
constexpr std::string_view kNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

std::error_code last_error() { return {errno, std::system_category()}; }
Failure system_failure(std::error_code error) { return Failure{Failure::Kind::System, error}; }
Failure errno_failure() { return system_failure(last_error()); }
Failure named(Failure::Kind kind, std::string_view name) {
  return Failure{kind, {}, fs::path(std::string(name))};
}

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

int open_retrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

// The real path of an open descriptor (what it refers to after every link was followed).
std::optional<fs::path> real_path_of(int fd) {
  std::array<char, PATH_MAX> buffer{};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::nullopt;
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

bool inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// A shared or exclusive flock on the folder, held while the object lives. Retried without
// blocking up to kLockWait; file systems without locks are used unlocked.
class FolderLock {
 public:
  static std::variant<FolderLock, std::error_code> take(const fs::path& dir, bool exclusive) {
    Fd fd(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return last_error();
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      if (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return FolderLock(std::move(fd));
      const int e = errno;
      if (e == EINTR) continue;
      if (e == ENOLCK || e == EOPNOTSUPP) return FolderLock(Fd());
      if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        return std::error_code(e, std::system_category());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

 private:
  explicit FolderLock(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Reads an open regular file whole, refusing more than kMaxBackupBytes.
Outcome<std::string> read_open_file(const Fd& fd, const fs::path& shown) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_failure();
  if (S_ISDIR(st.st_mode)) return system_failure(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return system_failure(std::make_error_code(std::errc::invalid_argument));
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

enum class Presence { File, PlaceholderOnly, Neither };

Outcome<Presence> presence_in(const fs::path& dir, const std::string& name) {
  struct stat st {};
  if (::stat((dir / name).c_str(), &st) == 0) return Presence::File;
  if (errno != ENOENT) return errno_failure();
  if (::stat((dir / placeholder_name(name)).c_str(), &st) == 0) return Presence::PlaceholderOnly;
  return Presence::Neither;
}

// Reads a file that was seen in the folder (it may have gone since).
Outcome<std::string> read_present(const fs::path& dir, const std::string& name) {
  auto lock = FolderLock::take(dir, false);
  if (auto* error = std::get_if<std::error_code>(&lock)) return system_failure(*error);
  Fd fd(open_retrying((dir / name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return named(Failure::Kind::NotFound, name);
    return errno_failure();
  }
  // What was opened must be a file of the backup folder itself, not one a link leads to.
  std::error_code ec;
  const fs::path real_dir = fs::canonical(dir, ec);
  const auto real_file = real_path_of(fd.get());
  if (ec || !real_file || real_file->parent_path() != real_dir) {
    return named(Failure::Kind::InvalidName, name);
  }
  return read_open_file(fd, name);
}

// The first look at a backup: its read, or the folder where only its placeholder is.
using FirstLook = std::variant<Outcome<std::string>, fs::path>;

FirstLook look_and_read(const Places& places, const std::string& name) {
  auto resolved = resolve_dir(places, false);
  if (!resolved.ok()) return Outcome<std::string>(resolved.failure());
  const fs::path& dir = resolved.value().dir;
  auto presence = presence_in(dir, name);
  if (!presence.ok()) return Outcome<std::string>(presence.failure());
  switch (presence.value()) {
    case Presence::File:
      return read_present(dir, name);
    case Presence::PlaceholderOnly:
      return dir;
    case Presence::Neither:
      break;
  }
  return Outcome<std::string>(named(Failure::Kind::NotFound, name));
}

std::string whole_seconds(std::chrono::milliseconds wait) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

// Only the placeholder is there: nothing on this system can ask the drive's client for the file,
// so the wait gives a client that is downloading it (or about to) the time to finish, then reads
// once more.
Outcome<std::string> wait_for_download(const fs::path& dir, const std::string& name, const ReadWaits& waits) {
  platform::log_line("icloud", name + " 只有占位文件，等待云盘客户端下载");
  const auto deadline = std::chrono::steady_clock::now() + waits.download;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    if (!pause_unless_stopped(std::min(waits.poll, left), waits.stop))
      return named(Failure::Kind::Cancelled, name);
    auto presence = presence_in(dir, name);
    if (!presence.ok()) return presence.failure();
    if (presence.value() == Presence::File) return read_present(dir, name);
  }
  platform::log_line("icloud",
                     name + " 轮询 " + whole_seconds(waits.download) + " 秒仍未下载，改用协调读取强制拉取");
  auto presence = presence_in(dir, name);
  if (!presence.ok()) return presence.failure();
  switch (presence.value()) {
    case Presence::File:
      return read_present(dir, name);
    case Presence::PlaceholderOnly:
      return named(Failure::Kind::TimedOut, name);
    case Presence::Neither:
      break;
  }
  // The placeholder went without the file coming: the backup was removed meanwhile.
  return named(Failure::Kind::NotFound, name);
}

Outcome<Resolved> write_inside(const Places& places, const std::string& name, const std::string& text,
                               double& modified_at) {
  auto resolved = resolve_dir(places, true);
  if (!resolved.ok()) return resolved.failure();
  const fs::path& dir = resolved.value().dir;
  auto lock = FolderLock::take(dir, true);
  if (auto* error = std::get_if<std::error_code>(&lock)) return system_failure(*error);
  // Hidden, and never ending in ".json": a listing taken meanwhile shows no half-written backup.
  std::string temp = (dir / ("." + name + ".tmp-XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return errno_failure();
  struct Unlinker {
    const std::string& path;
    bool armed = true;
    ~Unlinker() {
      if (armed) ::unlink(path.c_str());
    }
  } unlinker{temp};
  if (::fchmod(fd.get(), 0600) != 0) return errno_failure();
  if (auto ec = write_all(fd.get(), text)) return system_failure(ec);
  if (::fsync(fd.get()) != 0) return errno_failure();
  if (auto ec = fd.close()) return system_failure(ec);
  const fs::path target = dir / name;
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno_failure();
  unlinker.armed = false;
  Fd folder(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::fsync(folder.get()) != 0) return errno_failure();
  struct stat st {};
  modified_at = ::stat(target.c_str(), &st) == 0 ? ms_of(st.st_mtim) : now_ms();
  return resolved;
}

Outcome<Listing> list_inside(const Places& places) {
  auto resolved = resolve_dir(places, false);
  if (!resolved.ok()) return resolved.failure();
  Listing listing{resolved.value(), {}};
  const Resolved& where = listing.where;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(where.dir.c_str()), &::closedir);
  if (!dir) {
    if (errno == ENOENT) return listing;
    return errno_failure();
  }
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) return errno_failure();
      break;
    }
    const std::string_view raw(item->d_name);
    if (raw == "." || raw == "..") continue;
    // A name in another encoding can be no backup (backup names are ASCII) and could not travel
    // in the listing's JSON text at all: it is left out, so the rest can still be restored.
    if (!platform::is_valid_utf8(raw)) {
      platform::log_line("icloud", "跳过文件名不是 UTF-8 的条目：" + platform::repair_utf8(raw));
      continue;
    }
    Entry entry;
    entry.raw_name = std::string(raw);
    // An ordinary file has no download state: it is here unless it is a placeholder.
    entry.downloaded = !raw.ends_with(kPlaceholderSuffix);
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), item->d_name, &st, 0) == 0) {
      entry.known = true;
      entry.modified_at = ms_of(st.st_mtim);
      entry.size = static_cast<std::int64_t>(st.st_size);
    }
    listing.entries.push_back(std::move(entry));
  }
  platform::log_line(
      "icloud", "iCloud 列表（" + where.branch + "）：" + std::to_string(listing.entries.size()) + " 个条目");
  for (const Entry& e : listing.entries) {
    platform::log_line("icloud", "  " + e.raw_name + " size=" + std::to_string(e.known ? e.size : -1) +
                                     " status=" + (e.known ? "current" : "nil"));
  }
  return listing;
}

Failure timed_out_system() { return system_failure(std::make_error_code(std::errc::timed_out)); }

}  // namespace

bool is_backup_name(std::string_view name) {
  if (name.empty() || !name.ends_with(kJson) || name.find("..") != std::string_view::npos) return false;
  // Byte by byte: every allowed character is ASCII, so any byte of a longer UTF-8 sequence fails.
  return name.find_first_not_of(kNameChars) == std::string_view::npos;
}

std::string container_folder_name(std::string_view identifier) {
  std::string name = "iCloud." + std::string(identifier);
  for (char& c : name) {
    if (c == '.') c = '~';
  }
  return name;
}

std::string placeholder_name(std::string_view name) {
  return "." + std::string(name) + std::string(kPlaceholderSuffix);
}

Places current_places(const platform::EnvLookup& env) {
  Places places;
  const platform::SyncAccount account = platform::read_sync_account(env);
  if (account.state == platform::SyncAccount::State::Refused) {
    platform::log_line("icloud", "sync-account.json 不是仅本用户可读写的普通文件，已忽略");
  } else if (account.state == platform::SyncAccount::State::Malformed) {
    platform::log_line("icloud", "sync-account.json 格式不对，已忽略");
  }
  if (account.ok() && account.drive) {
    places.drive = account.drive;
    places.signed_in = true;
  }
  places.home = platform::home_dir(env);
  places.container_folder = container_folder_name(platform::kIdentifier);
  return places;
}

Outcome<Resolved> resolve_dir(const Places& places, bool create) {
  Resolved r;
  if (places.drive && is_dir(*places.drive)) {
    r.root = *places.drive;
    r.branch = "container";
    r.dir = r.root / "Documents" / "backups";
    platform::log_line("icloud", "iCloud 目录走 container 分支：" + r.dir.string());
  } else {
    if (!places.home) {
      platform::log_line("icloud", "direct 分支：容器目录不存在");
      return Failure{Failure::Kind::NoFolder};
    }
    r.root = *places.home / "Library" / "Mobile Documents" / places.container_folder;
    platform::log_line(
        "icloud",
        "iCloud 容器 API 拿不到（没有 iCloud entitlement 或未登录），回退 direct 分支：" + r.root.string());
    if (!is_dir(r.root)) {
      platform::log_line("icloud", "direct 分支：容器目录不存在");
      return Failure{Failure::Kind::NoFolder};
    }
    r.branch = "direct";
    r.dir = r.root / "Documents" / "backups";
  }
  if (create) {
    for (const fs::path& folder : {r.root / "Documents", r.dir}) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) == 0) continue;
      if (errno != ENOENT) return errno_failure();
      if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno_failure();
    }
  }
  // A "Documents" or "backups" that is a link out of the drive folder would put the backups
  // somewhere else entirely.
  std::error_code ec;
  const fs::path real_dir = fs::canonical(r.dir, ec);
  if (!ec) {
    const fs::path real_root = fs::canonical(r.root, ec);
    if (ec) return system_failure(ec);
    if (!inside(real_dir, real_root)) return Failure{Failure::Kind::Outside, {}, r.dir};
  } else if (ec != std::errc::no_such_file_or_directory) {
    return system_failure(ec);
  }
  return r;
}

Outcome<Resolved> folder_status(const Places& places, std::chrono::milliseconds wait) {
  auto done = run_bounded<Outcome<Resolved>>(
      [places]() -> Outcome<Resolved> {
        auto resolved = resolve_dir(places, false);
        if (!resolved.ok()) return resolved;
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(resolved.value().root.c_str()), &::closedir);
        if (!dir) return errno_failure();
        return resolved;
      },
      wait);
  return done ? std::move(*done) : Outcome<Resolved>(timed_out_system());
}

Outcome<Listing> list_backups(const Places& places, std::chrono::milliseconds wait) {
  auto done = run_bounded<Outcome<Listing>>([places] { return list_inside(places); }, wait);
  return done ? std::move(*done) : Outcome<Listing>(timed_out_system());
}

Outcome<std::string> read_backup(const Places& places, std::string_view name, const ReadWaits& waits) {
  if (!is_backup_name(name)) return named(Failure::Kind::InvalidName, name);
  const std::string owned(name);
  const auto gave_up = [&] {
    return named(waits.stop.stop_requested() ? Failure::Kind::Cancelled : Failure::Kind::TimedOut, owned);
  };
  auto first = run_bounded<FirstLook>([places, owned] { return look_and_read(places, owned); }, waits.file,
                                      waits.stop);
  if (!first) return gave_up();
  if (auto* read = std::get_if<Outcome<std::string>>(&*first)) return std::move(*read);
  // The last read after the download wait has the same bound as any other.
  auto waited = run_bounded<Outcome<std::string>>(
      [dir = std::get<fs::path>(*first), owned, waits] { return wait_for_download(dir, owned, waits); },
      waits.download + waits.file, waits.stop);
  if (!waited) return gave_up();
  return std::move(*waited);
}

Outcome<Written> write_backup(const Places& places, std::string_view name, std::string_view text,
                              std::chrono::milliseconds wait) {
  if (!is_backup_name(name)) return named(Failure::Kind::InvalidName, name);
  if (text.size() > kMaxBackupBytes) return named(Failure::Kind::TooLarge, name);
  auto done = run_bounded<Outcome<Written>>(
      [places, name = std::string(name), text = std::string(text)]() -> Outcome<Written> {
        double modified_at = 0;
        auto where = write_inside(places, name, text, modified_at);
        if (!where.ok()) return where.failure();
        return Written{where.value(), modified_at};
      },
      wait);
  return done ? std::move(*done) : Outcome<Written>(timed_out_system());
}

double free_bytes(const Places& places, std::chrono::milliseconds wait) {
  if (!places.home) return -1;
  auto done = run_bounded<double>(
      [home = *places.home]() -> double {
        struct statvfs st {};
        if (::statvfs(home.c_str(), &st) != 0) return -1;
        return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
      },
      wait);
  return done.value_or(-1);
}

Outcome<std::string> read_any_file(const fs::path& path, std::chrono::milliseconds wait) {
  auto done = run_bounded<Outcome<std::string>>(
      [path]() -> Outcome<std::string> {
        Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) return errno_failure();
        return read_open_file(fd, path);
      },
      wait);
  return done ? std::move(*done) : Outcome<std::string>(timed_out_system());
}

}  // namespace mirelo::drive
