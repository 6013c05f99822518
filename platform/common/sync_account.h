#pragma once
// The account file shared by the sync engine and the cloud-drive backups, and its one reader:
// $XDG_CONFIG_HOME/<identifier>/sync-account.json (default ~/.config/<identifier>/...).
// It holds a password, so it is read only when it is a regular file owned by this user that no
// one else may read or write (mode 0600 or narrower), at most 64 KiB; anything else is refused
// unread. The sync engine adds its own checks of the server and database on top.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/common/env.h"

namespace mirelo::platform {

// Where the file is, without touching the disk; nullopt when neither XDG_CONFIG_HOME (absolute
// only) nor a home folder is known.
std::optional<std::filesystem::path> sync_account_path(const EnvLookup& env = process_env());

// What keeps a file from being used, named to the user by the sync status line.
enum class AccountFault {
  None,
  NotRegular,    // a link, a folder or anything else that is not a regular file
  NotOwner,      // owned by another user
  OpenToOthers,  // group or others may read or write it
  Unreadable,
  Malformed,  // not a JSON object, a field of the wrong type, a relative drive, too large
  Server,     // "server" missing, not a URL, or carrying a login, a query or a fragment
  PlainHttp,  // plain http to a host other than this computer
  Database,   // "database" missing or not a name the server accepts
};

struct SyncAccount {
  enum class State {
    Ok,
    Missing,     // no file (or no place for one): not signed in
    Refused,     // not a regular file, owned by someone else, or open to group or others
    Unreadable,  // the file could not be read (`error` says why)
    Malformed,   // not a JSON object, a field of the wrong type, or a drive folder that is not absolute
  };
  State state = State::Missing;
  AccountFault fault = AccountFault::None;
  std::error_code error;
  // Why the file was not used, in English, for the log; never holds the password.
  std::string problem;
  // Texts of the file; empty when absent.
  std::string server;
  std::string database;
  std::string user;
  std::string password;
  // The folder the user's cloud-drive client keeps in sync, when the file names one.
  std::optional<std::filesystem::path> drive;

  [[nodiscard]] bool ok() const { return state == State::Ok; }
};

SyncAccount read_sync_account(const EnvLookup& env = process_env());
SyncAccount read_sync_account_at(const std::filesystem::path& path);

// The file's content read under the same rules (the reader above uses it; tests feed it texts).
SyncAccount parse_sync_account(const std::string& text);

}  // namespace mirelo::platform
