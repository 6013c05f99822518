/*
 * Lists and writes backup files in Documents/backups, below either the account's drive folder or a
 * container folder in the home. current_places gathers the candidate roots, and resolve_dir picks
 * one anew for each listing, write or status check, so a drive that appears or vanishes between
 * calls is noticed. The public operations that touch these folders hand their work to run_bounded
 * with a wait limit, and an empty answer becomes a timeout failure, or -1 for free space. Other
 * failures travel back as values inside Outcome.
 */
#include "platform/drive/backup_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/common/data_dir.h"
#include "platform/common/log.h"
#include "platform/common/sync_account.h"
#include "platform/common/utf8.h"
#include "platform/drive/file_io.h"

namespace mirelo::drive {
namespace fs = std::filesystem;
using io::errno_failure;
using io::Fd;
using io::FolderLock;
using io::is_dir;
using io::ms_of;
using io::named;
using io::now_ms;
using io::open_retrying;
using io::system_failure;
namespace {

constexpr std::string_view kJson = ".json";
constexpr std::string_view kPlaceholderSuffix = ".icloud";
// Holds no slash, so a name that passes is_backup_name stays a single path component.
constexpr std::string_view kNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

// Puts the text in place through a temporary file in the same folder, since rename replaces the
// target in one step only within one file system. The content is flushed and closed before the
// rename, so the target name never points at text that has not reached the disk. `modified_at` is
// set only on success.
Outcome<Resolved> write_inside(const Places& places, const std::string& name, const std::string& text,
                               double& modified_at) {
  auto resolved = resolve_dir(places, true);
  if (!resolved.ok()) return resolved.failure();
  const fs::path& dir = resolved.value().dir;
  // The lock object lives until the function returns, so it spans the rename and the folder flush
  // as well.
  auto lock = FolderLock::take(dir, true);
  if (auto* error = std::get_if<std::error_code>(&lock)) return system_failure(*error);
  // Hidden, and never ending in ".json": a listing taken meanwhile shows no half-written backup.
  std::string temp = (dir / ("." + name + ".tmp-XXXXXX")).string();
  // mkostemp writes the chosen name back into `temp`, which the unlink and the rename below both
  // use.
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return errno_failure();
  // Removes the temporary file on each early return. It refers to `temp`, so it must be declared
  // after that string, and it is disarmed once the rename has taken the name away.
  struct Unlinker {
    const std::string& path;
    bool armed = true;
    ~Unlinker() {
      if (armed) ::unlink(path.c_str());
    }
  } unlinker{temp};
  if (::fchmod(fd.get(), 0600) != 0) return errno_failure();
  if (auto ec = io::write_all(fd.get(), text)) return system_failure(ec);
  if (::fsync(fd.get()) != 0) return errno_failure();
  if (auto ec = fd.close()) return system_failure(ec);
  const fs::path target = dir / name;
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno_failure();
  unlinker.armed = false;
  // The rename itself survives a crash only once the folder is flushed. A failure here is reported
  // even though the target already holds the new text.
  Fd folder(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::fsync(folder.get()) != 0) return errno_failure();
  struct stat st {};
  // The backup is already written, so a failing stat falls back to the current time instead of
  // failing the call.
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
    // resolve_dir without `create` accepts a folder that does not exist yet; that gives an empty
    // listing, not an error.
    if (errno == ENOENT) return listing;
    return errno_failure();
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be cleared before each call.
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
    // Entries are not filtered by is_backup_name: folders, hidden files and placeholders are
    // listed too, under their names as found on disk.
    entry.raw_name = std::string(raw);
    // An ordinary file has no download state: it is here unless it is a placeholder.
    entry.downloaded = !raw.ends_with(kPlaceholderSuffix);
    struct stat st {};
    // Flags of 0 follow links. When the stat fails, as for a dangling link, the entry is kept with
    // `known` unset and logged with size -1.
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
  // The ".." test is needed because dots are allowed characters: "a..json" would pass the other
  // checks.
  if (name.empty() || !name.ends_with(kJson) || name.find("..") != std::string_view::npos) return false;
  // Byte by byte: every allowed character is ASCII, so any byte of a longer UTF-8 sequence fails.
  return name.find_first_not_of(kNameChars) == std::string_view::npos;
}

// Every dot is replaced, the one after the prefix too: "com.example.app" gives
// "iCloud~com~example~app".
std::string container_folder_name(std::string_view identifier) {
  std::string name = "iCloud." + std::string(identifier);
  for (char& c : name) {
    if (c == '.') c = '~';
  }
  return name;
}

// "a.json" gives ".a.json.icloud".
std::string placeholder_name(std::string_view name) {
  return "." + std::string(name) + std::string(kPlaceholderSuffix);
}

// An account file that cannot be used is no error here: the drive stays unset and resolve_dir goes
// on to the home folder. `signed_in` is set only when the file is usable and also names a drive.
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
  // A drive that is configured but is not a folder at the moment, such as one not mounted, also
  // takes the fallback below.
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
    // mkdir makes one level at a time, so the parent comes first. The root is never created, as
    // both branches have just found it to exist.
    for (const fs::path& folder : {r.root / "Documents", r.dir}) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) == 0) continue;
      if (errno != ENOENT) return errno_failure();
      // EEXIST means that someone else made the folder between the stat and the mkdir, which is
      // just as good.
      if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno_failure();
    }
  }
  // A "Documents" or "backups" that is a link out of the drive folder would put the backups
  // somewhere else entirely.
  std::error_code ec;
  // Both sides are resolved before they are compared, so a root that is itself reached through a
  // link does not count as outside.
  const fs::path real_dir = fs::canonical(r.dir, ec);
  if (!ec) {
    const fs::path real_root = fs::canonical(r.root, ec);
    if (ec) return system_failure(ec);
    if (!io::inside(real_dir, real_root)) return Failure{Failure::Kind::Outside, {}, r.dir};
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
        // Opens the root rather than the backups folder, so a drive without backups is still
        // reported as usable.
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

Outcome<Written> write_backup(const Places& places, std::string_view name, std::string_view text,
                              std::chrono::milliseconds wait) {
  // Both checks come before any work is started, so a bad name or an oversized text never touches
  // the disk.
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
        // Available blocks times block size: 1000 blocks of 4096 bytes give 4096000. Converting
        // first keeps the product from overflowing an integer.
        return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
      },
      wait);
  return done.value_or(-1);
}

}  // namespace mirelo::drive
