// Reading one backup: the file when it is there, the wait for a file present only as its
// placeholder, and a file chosen anywhere on disk.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <variant>

#include "platform/common/log.h"
#include "platform/drive/backup_folder.h"
#include "platform/drive/file_io.h"

namespace mirelo::drive {
namespace fs = std::filesystem;
using io::errno_failure;
using io::Fd;
using io::FolderLock;
using io::named;
using io::open_retrying;
using io::system_failure;

namespace {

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
  const auto real_file = io::real_path_of(fd.get());
  if (ec || !real_file || real_file->parent_path() != real_dir) {
    return named(Failure::Kind::InvalidName, name);
  }
  return io::read_open_file(fd, name);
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
    if (!pause_unless_stopped(std::min(waits.poll, left), waits.stop)) {
      return named(Failure::Kind::Cancelled, name);
    }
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

Failure timed_out_system() { return system_failure(std::make_error_code(std::errc::timed_out)); }

}  // namespace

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

Outcome<std::string> read_any_file(const fs::path& path, std::chrono::milliseconds wait) {
  auto done = run_bounded<Outcome<std::string>>(
      [path]() -> Outcome<std::string> {
        Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) return errno_failure();
        return io::read_open_file(fd, path);
      },
      wait);
  return done ? std::move(*done) : Outcome<std::string>(timed_out_system());
}

}  // namespace mirelo::drive
