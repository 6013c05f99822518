#pragma once
// The sync account: $XDG_CONFIG_HOME/app.mirelo.desktop/sync-account.json with the server URL,
// the database, the login and the cloud drive folder. It holds a password, so it is read only
// when it is a regular file of this user with no access for anyone else (mode 0600).

#include <filesystem>
#include <optional>
#include <string>

#include "platform/cloud/types.h"
#include "platform/common/env.h"

namespace mirelo::cloud {

struct Account {
  std::string server;
  std::string database;
  std::string user;
  std::string password;
  std::string drive;
};

struct AccountRead {
  enum class State { none, refused, valid };
  State state = State::none;
  Account account;
  std::string problem;  // why a file was refused, in English, for the log; never the password
};

// $XDG_CONFIG_HOME (absolute only) or ~/.config, then the identifier's folder and the file name;
// nothing when neither is known.
std::optional<std::filesystem::path> account_file_path(
    const platform::EnvLookup& env = platform::process_env());

AccountRead read_account(const std::filesystem::path& file);

// The account's identity, kept in the engine state: server, database and user (no password).
Json identity_of(const Account& account);

}  // namespace mirelo::cloud
