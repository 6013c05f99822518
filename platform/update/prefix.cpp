#include "platform/update/prefix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

// The list is a few hundred lines; anything far larger is not one.
constexpr std::uintmax_t kMaxListBytes = std::uintmax_t{1024} * 1024;

// The path with every link resolved, as the kernel would; the parts that do not exist yet are
// kept as written. Without trailing separators, so "/home/al/" and "/home/al" compare equal.
fs::path resolved(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p = fs::absolute(path, ec).lexically_normal();
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

bool inside(const fs::path& child, const fs::path& parent) {
  const fs::path rel = child.lexically_relative(parent);
  return !rel.empty() && *rel.begin() != "..";
}

struct Listed {
  std::set<fs::path> entries;
  std::set<fs::path> folders;  // every folder on the way to an entry
};

// Lines that are not clean relative paths name nothing that can be found in the tree.
std::string read_list(const fs::path& file, Listed& out) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "no list";
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxListBytes) return "too large";
  std::ifstream in(file, std::ios::binary);
  if (!in) return "unreadable";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const fs::path p = fs::path(line).lexically_normal();
    if (line.empty() || p.is_absolute() || p.empty() || *p.begin() == ".." || *p.begin() == ".") continue;
    out.entries.insert(p);
    for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path()) out.folders.insert(up);
  }
  return in.bad() ? "unreadable" : "";
}

}  // namespace

std::string unlisted_entry(const fs::path& root, const fs::path& list) {
  Listed listed;
  if (auto problem = read_list(root / list, listed); !problem.empty()) {
    return problem == "no list"
               ? "has no list of installed files at " + list.string()
               : "has a list of installed files that cannot be read (" + problem + "): " + list.string();
  }
  std::error_code ec;
  // Stops at the first entry that is not on the list, so the walk is as long as the list at most.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(root);
    if (listed.entries.contains(rel)) continue;
    std::error_code type_ec;
    const bool real_folder = it->symlink_status(type_ec).type() == fs::file_type::directory;
    if (listed.folders.contains(rel) && real_folder) continue;
    return "holds " + rel.string() + ", which its list of installed files does not name";
  }
  if (ec) return "cannot be read whole: " + ec.message();
  return {};
}

std::string prefix_refusal(const PrefixRules& rules) {
  const fs::path real = resolved(rules.prefix);
  if (real.empty() || !real.is_absolute()) return "the installed folder cannot be found";
  std::vector<fs::path> shared = {"/", "/usr", "/usr/local", "/opt"};
  if (!rules.home.empty()) {
    shared.push_back(resolved(rules.home));
    shared.push_back(resolved(rules.home / ".local"));
  }
  for (const auto& s : shared) {
    if (real == s) return real.string() + " is a folder shared with other programs";
  }
  for (const auto& folder : rules.keep) {
    if (const fs::path k = resolved(folder); inside(k, real)) {
      return real.string() + " holds the user's folder " + k.string();
    }
  }
  struct stat st {};
  if (::lstat((real / "bin" / rules.program).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return real.string() + " holds no bin/" + rules.program;
  }
  if (auto why = unlisted_entry(real, rules.file_list); !why.empty()) return real.string() + " " + why;
  return {};
}

bool prefix_writable(const fs::path& prefix) {
  return ::access(prefix.c_str(), W_OK | X_OK) == 0 &&
         ::access(prefix.parent_path().c_str(), W_OK | X_OK) == 0;
}

}  // namespace mirelo::platform::update
