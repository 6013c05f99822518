#include "platform/cloud/account.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cloud/url.h"
#include "platform/common/data_dir.h"
#include "platform/common/json_text.h"

namespace mirelo::cloud {
namespace {

constexpr std::size_t kMaxAccountFile = 64 * 1024;

AccountRead refused(std::string problem) {
  AccountRead read;
  read.state = AccountRead::State::refused;
  read.problem = std::move(problem);
  return read;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::filesystem::path> account_file_path(const platform::EnvLookup& env) {
  std::filesystem::path base;
  if (auto config = env("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute()) {
    base = *config;
  } else if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / platform::kIdentifier / "sync-account.json";
}

AccountRead read_account(const std::filesystem::path& file) {
  const Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return refused(std::string("cannot open it: ") + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return refused(std::string("cannot inspect it: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refused("it is not a regular file");
  if (info.st_uid != ::geteuid()) return refused("it is not owned by this user");
  if ((info.st_mode & 0777) != 0600) return refused("its mode is not 0600 (it holds a password)");
  if (static_cast<std::size_t>(info.st_size) > kMaxAccountFile) return refused("it is too large");
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  const Json parsed = platform::parse_outside_json<Json>(text);
  if (!parsed.is_object()) return refused("it is not a JSON object");
  AccountRead read;
  auto field = [&](const char* key, std::string& out, bool required) {
    auto it = parsed.find(key);
    if (it == parsed.end() || it->is_null()) return !required;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return !required || !out.empty();
  };
  Account& a = read.account;
  if (!field("server", a.server, true)) return refused("\"server\" is missing or not a text");
  if (!field("database", a.database, true)) return refused("\"database\" is missing or not a text");
  if (!field("user", a.user, false) || !field("password", a.password, false)) {
    return refused("\"user\" or \"password\" is not a text");
  }
  if (!field("drive", a.drive, false)) return refused("\"drive\" is not a text");
  if (auto problem = server_url_problem(a.server)) return refused(*problem);
  if (!valid_database_name(a.database)) return refused("\"database\" is not a valid database name");
  read.state = AccountRead::State::valid;
  return read;
}

Json identity_of(const Account& account) {
  return Json{{"server", account.server}, {"database", account.database}, {"user", account.user}};
}

}  // namespace mirelo::cloud
