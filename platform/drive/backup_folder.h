#pragma once
// The backup folder in the user's cloud drive: where it is, what it holds, and reading and
// writing one backup file in it. Only files are seen: whatever client keeps the folder in sync
// (and may leave ".<name>.icloud" placeholders for files it has not downloaded) works.
//
// Two places are tried, in order:
//   "container": <drive>/Documents/backups, where <drive> is the folder named by `drive` in the
//                account file, used only while that folder exists (an unmounted drive must not
//                turn into local backups that look as if they were in the cloud);
//   "direct":    $HOME/Library/Mobile Documents/<container folder>/Documents/backups, when the
//                container folder exists (a tool mirroring the phone's cloud drive puts it there).
// "Documents/backups" is created on demand for writes, never the drive or container folder.
//
// Every call blocks its thread for a bounded time; none keeps state between calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/common/env.h"
#include "platform/drive/bounded.h"

namespace mirelo::drive {

// A backup larger than this is refused rather than read whole or written.
inline constexpr std::size_t kMaxBackupBytes = std::size_t{50} * 1024 * 1024;
// How long a read or write may hold its thread before it answers "timed out".
inline constexpr std::chrono::milliseconds kFileWait{30000};
// How long a call waits for another of our processes to let go of the folder.
inline constexpr std::chrono::milliseconds kLockWait{5000};
// How long a read gives the drive's client to download a file present only as its placeholder,
// and how often it looks whether the file has come.
inline constexpr std::chrono::milliseconds kDownloadWait{30000};
inline constexpr std::chrono::milliseconds kDownloadPoll{250};

// Non-empty, ends in ".json" (that case), no "..", only ASCII letters, digits, ".", "-", "_".
// Checked before any path is built from the name.
bool is_backup_name(std::string_view name);

// "iCloud." + identifier with every "." turned into "~": the container's folder name.
std::string container_folder_name(std::string_view identifier);

// "." + name + ".icloud": what a client that downloads on demand leaves for a missing file.
std::string placeholder_name(std::string_view name);

// What went wrong; the bridge turns it into the user's text.
struct Failure {
  enum class Kind {
    NoFolder,     // neither place exists
    InvalidName,  // the name fails the rule, or resolves outside the backup folder
    Outside,      // the backup folder itself leads out of the drive folder (a link)
    NotFound,     // neither the file nor its placeholder exists
    TimedOut,     // only a placeholder, or the file system did not answer in time
    TooLarge,     // over kMaxBackupBytes
    NotUtf8,      // a read whose bytes are not UTF-8
    Cancelled,    // the caller stopped the wait (the application is quitting)
    System,       // a file-system error (`error`)
  };
  Kind kind;
  std::error_code error{};
  // The path the failure concerns (the backup folder for `outside`).
  std::filesystem::path path{};
};

template <typename T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Outcome(Failure failure) : v_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const Failure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

// Where to look: read from the account file and the environment, or set by tests.
struct Places {
  std::optional<std::filesystem::path> drive;  // the account's drive folder, when it names one
  std::optional<std::filesystem::path> home;
  std::string container_folder;  // container_folder_name of this build's identifier
  // A valid account file that names a drive folder.
  bool signed_in = false;
};

Places current_places(const platform::EnvLookup& env = platform::process_env());

struct Resolved {
  std::filesystem::path dir;   // .../Documents/backups
  std::filesystem::path root;  // the drive or container folder holding it
  std::string branch;          // "container" or "direct"
};

// The backup folder; with `create`, "Documents/backups" is made (0700) when missing. A folder
// that exists but leads outside `root` is refused. Not bounded in time: callers that must not
// hang run it through run_bounded.
Outcome<Resolved> resolve_dir(const Places& places, bool create);

// The folder, with `root` listed only to prove it can be read.
Outcome<Resolved> folder_status(const Places& places, std::chrono::milliseconds wait = kFileWait);

struct Entry {
  std::string raw_name;
  double modified_at = 0;  // ms since the epoch, 0 when unknown
  std::int64_t size = 0;   // bytes, 0 when unknown
  bool downloaded = false;
  bool known = false;  // false when the item's details could not be read
};

struct Listing {
  Resolved where;
  std::vector<Entry> entries;  // in the order the folder lists them, hidden items included
};

Outcome<Listing> list_backups(const Places& places, std::chrono::milliseconds wait = kFileWait);

struct ReadWaits {
  std::chrono::milliseconds file = kFileWait;  // bound of each look at the folder and of the read
  std::chrono::milliseconds download = kDownloadWait;
  std::chrono::milliseconds poll = kDownloadPoll;
  std::stop_token stop;  // a request ends any wait at once with `cancelled`
};

// The whole file as text. A file present only as its placeholder is waited for: nothing here can
// ask the drive's client to download it, but a client that downloads on its own (or on access)
// is given `download` to put the file there, looked for every `poll`; then the file is read
// once more, and a file still missing answers timed_out. The wait blocks the calling thread
// (never the main thread: callers run it on the pool for blocking work).
Outcome<std::string> read_backup(const Places& places, std::string_view name, const ReadWaits& waits = {});

struct Written {
  Resolved where;
  double modified_at = 0;  // the written file's time in ms, or the current time when unknown
};

// Replaces the file atomically: a hidden temporary file (never ending in ".json", so no listing
// shows it as a backup), flushed, renamed over the name, then the folder flushed.
Outcome<Written> write_backup(const Places& places, std::string_view name, std::string_view text,
                              std::chrono::milliseconds wait = kFileWait);

// Free space for the user on the volume of the home folder, in bytes; -1 when unknown.
double free_bytes(const Places& places, std::chrono::milliseconds wait = kFileWait);

// A file chosen anywhere on disk, read under the same size bound and time limit.
Outcome<std::string> read_any_file(const std::filesystem::path& path,
                                   std::chrono::milliseconds wait = kFileWait);

}  // namespace mirelo::drive
