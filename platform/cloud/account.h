#pragma once
// The sync engine's view of the account file (platform/common/sync_account.h reads it for every
// layer): a server URL and a database it may use, and the login.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/cloud/types.h"
#include "platform/common/env.h"
#include "platform/common/sync_account.h"

namespace mirelo::cloud {

using Account = platform::SyncAccount;

struct AccountRead {
  enum class State { None, Refused, Valid };
  State state = State::None;
  Account account;
  std::string problem;  // why a file was refused, in English, for the log; never the password
  platform::AccountFault fault = platform::AccountFault::None;  // the same, for the user
};

// The shared file's place: $XDG_CONFIG_HOME (absolute only) or ~/.config, then the identifier's
// folder and the file name; nothing when neither is known.
std::optional<std::filesystem::path> account_file_path(
    const platform::EnvLookup& env = platform::process_env());

// The shared reader's answer, then what sync needs on top: a server it may talk to and a
// database name the server accepts.
AccountRead read_account(const std::filesystem::path& file);

// The account's identity, kept in the engine state: server, database and user (no password).
Json identity_of(const Account& account);

}  // namespace mirelo::cloud
