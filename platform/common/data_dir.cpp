/*
 * Finds the data folder from the environment or the password database and creates it on request.
 * ensure_data_dir resolves first, normalizes the path, then makes the missing folders, and reports
 * which of these stages failed. Only that last step writes to the disk.
 */
#include "platform/common/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace mirelo::platform {
namespace fs = std::filesystem;

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
      return std::nullopt;
    }
    return std::string(value);
  };
}

std::optional<fs::path> home_dir(const EnvLookup& env) {
  if (auto home = env("HOME")) {
    return fs::path(*home);
  }
  // sysconf answers -1 when the system names no limit, hence the fallback size. The strings in
  // `entry` point into `buffer`, so the path is copied out before the function returns.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

namespace {

// mkdir -p with 0700 for every folder it creates; folders that exist are not touched.
std::error_code make_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  struct stat st {};
  fs::path at = dir;
  // Climbs to the nearest existing ancestor. If only /home/u exists, `missing` collects the data
  // folder, then share, then .local.
  while (::stat(at.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      return {errno, std::system_category()};
    }
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    // The parent of "/" is "/" itself and that of a single relative name is empty; either would
    // keep the loop from ending.
    if (parent.empty() || parent == at) {
      break;
    }
    at = parent;
  }
  // Outermost first.
  std::reverse(missing.begin(), missing.end());
  for (const fs::path& folder : missing) {
    // EEXIST is accepted because another process may create the folder after the stat above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return {errno, std::system_category()};
    }
  }
  // The name may belong to a file or a dangling link, which EEXIST alone would hide.
  if (::stat(dir.c_str(), &st) != 0) {
    return {errno, std::system_category()};
  }
  return S_ISDIR(st.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
}

}  // namespace

std::optional<fs::path> resolve_data_dir(const EnvLookup& env) {
  // A relative XDG_DATA_HOME is ignored and the home folder is used instead.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / kIdentifier;
  }
  auto home = home_dir(env);
  if (!home || !home->is_absolute()) {
    return std::nullopt;
  }
  return *home / ".local" / "share" / kIdentifier;
}

fs::path legacy_data_dir(const fs::path& data_dir) {
  return data_dir.parent_path() / (std::string(kIdentifier) + ".mac");
}

DataDir ensure_data_dir(const EnvLookup& env) {
  DataDir out;
  auto dir = resolve_data_dir(env);
  if (!dir) {
    out.failure = DataDir::Failure::Unresolved;
    out.error = std::make_error_code(std::errc::no_such_file_or_directory);
    return out;
  }
  // Without this, /a/new/../b would make the parent walk create /a/new as well.
  out.path = dir->lexically_normal();
  if (auto ec = make_private_dirs(out.path)) {
    out.failure = DataDir::Failure::Create;
    out.error = ec;
  }
  return out;
}

}  // namespace mirelo::platform
