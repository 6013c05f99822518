/*
 * Puts a staged tree in the place of the prefix and tidies up what swaps leave beside it. install
 * first brings the tree to a hidden sibling of the prefix, then exchanges the two names in one
 * rename, and last moves the previous tree to the name old_prefix gives. The sibling's name stem
 * is shared with remove_unfinished_swaps, so a change to it must keep both in step.
 */
#include "platform/update/swap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/update/prefix.h"

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

// For a prefix /opt/app the stem is ".app.new-", 9 characters, so a full incoming name has 15.
std::string incoming_stem(const fs::path& prefix) { return "." + prefix.filename().string() + ".new-"; }

}  // namespace

fs::path old_prefix(const fs::path& prefix) {
  return prefix.parent_path() / ("." + prefix.filename().string() + ".old");
}

void remove_old_prefix(const fs::path& prefix) {
  std::error_code ec;
  fs::remove_all(old_prefix(prefix), ec);
}

void remove_unfinished_swaps(const fs::path& prefix) {
  const std::string stem = incoming_stem(prefix);
  std::error_code ec;
  for (fs::directory_iterator it(prefix.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Exactly the names mkdtemp gives: the stem and six characters.
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

std::string install(const Settings& settings, Staged& staged) {
  const fs::path prefix = settings.prefix;
  if (!prefix_writable(prefix)) return errno_text(prefix.string(), EACCES);
  // The new tree must sit on the prefix's own file system for the swap to be one rename.
  std::string pattern = (prefix.parent_path() / (incoming_stem(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return errno_text(prefix.parent_path().string(), errno);
  const fs::path incoming = pattern;
  std::error_code ec;
  fs::remove(incoming, ec);
  if (::rename(staged.tree().c_str(), incoming.c_str()) != 0) {
    // EXDEV means that staging lies on another file system, where a rename cannot reach; only then
    // is the tree copied, with links kept as links.
    if (errno != EXDEV) return errno_text(incoming.string(), errno);
    fs::copy(staged.tree(), incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      fs::remove_all(incoming, ec);
      return errno_text(incoming.string(), ec.value());
    }
  }
  if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, prefix.c_str(), RENAME_EXCHANGE) != 0) {
    // Saved first, because remove_all may overwrite errno. The prefix itself is still unchanged
    // here.
    const int err = errno;
    fs::remove_all(incoming, ec);
    return errno_text(prefix.string(), err);
  }
  // `incoming` now holds the previous tree: kept aside until the new build has started.
  remove_old_prefix(prefix);
  // A rename cannot replace a folder that has content, hence the removal before it. If it still
  // fails, the previous tree is dropped and the install counts as done.
  if (::rename(incoming.c_str(), old_prefix(prefix).c_str()) != 0) fs::remove_all(incoming, ec);
  return {};
}

}  // namespace mirelo::platform::update
