/*
 * Finds the account file, checks that it may be used, reads it up to a cap and turns its JSON into
 * a SyncAccount. Control runs from the path through open, the checks on the open descriptor and a
 * bounded read to the parser. Judging the descriptor rather than the path means that the file
 * checked is the file read. Failures come back as a SyncAccount too, so callers look at its state
 * before using its fields.
 */
#include "platform/common/sync_account.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/common/data_dir.h"
#include "platform/common/json_text.h"

namespace mirelo::platform {
namespace fs = std::filesystem;
namespace {

// An account file is a few hundred bytes; anything far larger is not one.
constexpr off_t kMaxAccountBytes = off_t{64} * 1024;

// Starts from a fresh account, so server, user, password and drive stay empty in what it returns.
SyncAccount with_state(SyncAccount::State state, AccountFault fault = AccountFault::None,
                       std::string problem = {}, std::error_code error = {}) {
  SyncAccount account;
  account.state = state;
  account.fault = fault;
  account.problem = std::move(problem);
  account.error = error;
  return account;
}

// The caller passes errno as an argument, so its value is fixed before the string work here can
// change it.
SyncAccount unreadable(const char* doing, int err) {
  const std::error_code error{err, std::system_category()};
  return with_state(SyncAccount::State::Unreadable, AccountFault::Unreadable,
                    std::string(doing) + error.message(), error);
}

}  // namespace

std::optional<fs::path> sync_account_path(const EnvLookup& env) {
  std::optional<fs::path> base;
  // An empty or relative XDG_CONFIG_HOME counts as unset: with "conf" and a home of /home/u, the
  // base is /home/u/.config.
  if (auto config = env("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
    base = fs::path(*config);
  } else if (auto home = home_dir(env)) {
    base = *home / ".config";
  }
  if (!base) return std::nullopt;
  return *base / kIdentifier / "sync-account.json";
}

SyncAccount parse_sync_account(const std::string& text) {
  const auto parsed = parse_outside_json<nlohmann::json>(text);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return with_state(SyncAccount::State::Malformed, AccountFault::Malformed, "it is not a JSON object");
  }
  SyncAccount account;
  account.state = SyncAccount::State::Ok;
  const std::pair<const char*, std::string*> texts[] = {
      {"server", &account.server},
      {"database", &account.database},
      {"user", &account.user},
      {"password", &account.password},
  };
  for (const auto& [key, out] : texts) {
    auto it = parsed.find(key);
    // An absent key and a null one both leave the field empty and the state Ok, so Ok does not
    // promise that a server or password is present.
    if (it == parsed.end() || it->is_null()) continue;
    if (!it->is_string()) {
      // Fields already copied are dropped with the local account, and the message names the key
      // but not its value, which keeps the password out of the log.
      return with_state(SyncAccount::State::Malformed, AccountFault::Malformed,
                        "\"" + std::string(key) + "\" is not a text");
    }
    *out = it->get<std::string>();
  }
  if (auto it = parsed.find("drive"); it != parsed.end() && !it->is_null()) {
    if (!it->is_string()) {
      return with_state(SyncAccount::State::Malformed, AccountFault::Malformed, "\"drive\" is not a text");
    }
    fs::path drive(it->get<std::string>());
    // A relative folder would depend on the working directory of whoever reads the file.
    if (!drive.is_absolute()) {
      return with_state(SyncAccount::State::Malformed, AccountFault::Malformed,
                        "\"drive\" is not an absolute folder");
    }
    // Works on the text alone: "/a/b/../c" becomes "/a/c" without a look at the disk or at links.
    account.drive = drive.lexically_normal();
  }
  return account;
}

SyncAccount read_sync_account_at(const fs::path& path) {
  int fd = -1;
  do {
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO planted under the name is refused, not followed
    // or waited on.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A missing parent folder, or a plain file in its place, means "not signed in" rather than a
    // fault.
    if (errno == ENOENT || errno == ENOTDIR) return with_state(SyncAccount::State::Missing);
    if (errno == ELOOP) {
      return with_state(SyncAccount::State::Refused, AccountFault::NotRegular, "it is a link");
    }
    return unreadable("cannot open it: ", errno);
  }
  // Closes the descriptor on every return below, the refusals included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return unreadable("cannot inspect it: ", errno);
  if (!S_ISREG(st.st_mode)) {
    return with_state(SyncAccount::State::Refused, AccountFault::NotRegular, "it is not a regular file");
  }
  if (st.st_uid != ::geteuid()) {
    return with_state(SyncAccount::State::Refused, AccountFault::NotOwner, "it is not owned by this user");
  }
  // Any group or other bit refuses the file, execute included: 0640 & 077 leaves 040 and is
  // refused, while 0400 & 077 leaves 0 and passes.
  if ((st.st_mode & 077) != 0) {
    return with_state(SyncAccount::State::Refused, AccountFault::OpenToOthers,
                      "others may read or write it (it holds a password: mode 0600)");
  }
  if (st.st_size > kMaxAccountBytes) {
    return with_state(SyncAccount::State::Malformed, AccountFault::Malformed, "it is larger than 64 KiB");
  }
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable("cannot read it: ", errno);
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // The file may grow after fstat, so the cap is checked again on what was really read. Exactly
    // 65536 bytes pass; at most one buffer beyond that is ever held.
    if (text.size() > static_cast<std::size_t>(kMaxAccountBytes)) {
      return with_state(SyncAccount::State::Malformed, AccountFault::Malformed, "it is larger than 64 KiB");
    }
  }
  return parse_sync_account(text);
}

SyncAccount read_sync_account(const EnvLookup& env) {
  auto path = sync_account_path(env);
  if (!path) return with_state(SyncAccount::State::Missing);
  return read_sync_account_at(*path);
}

}  // namespace mirelo::platform
