/*
 * Turns a package into a tree on disk and then judges that tree. extract forks a child that enters
 * the target folder and runs extract_here; the child's error text comes back through a pipe, and
 * an empty text with exit status 0 means success. check_links and check_tree work afterwards on
 * what really lies on disk, since an entry's name and link text alone cannot show where a chain of
 * links ends. Each of the three answers an empty string when all is well.
 */
#include "platform/update/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "platform/update/prefix.h"

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

// Normalizing leaves ".." in a relative path only where it climbs above the start: "a/../b"
// becomes "b" and passes, "a/../../b" becomes "../b" and is refused. An empty path passes, so
// callers that need a name test for that themselves.
bool lexically_inside(const fs::path& p) {
  for (const auto& part : p.lexically_normal()) {
    if (part == "..") return false;
  }
  return !p.is_absolute();
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// Copies libarchive's text into a string, because the text belongs to the archive object, which
// extract_here frees as it returns.
std::string unpack_error(const char* what, archive* a) {
  const char* text = archive_error_string(a);
  return std::string(what) + (text != nullptr ? std::string(": ") + text : std::string());
}

// Unpacks into the current folder with libarchive's own guards plus ours.
std::string extract_here(const fs::path& archive_path, const Limits& limits) {
  const ArchivePtr in(archive_read_new(), &archive_read_free);
  const ArchivePtr out(archive_write_disk_new(), &archive_write_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return unpack_error("the update package cannot be read", in.get());
  }
  std::uintmax_t total = 0;
  std::uintmax_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return unpack_error("the update package is damaged", in.get());
    // Counted before anything is written: with a limit of 3, the fourth entry ends the unpacking.
    if (++entries > limits.entries) return "the update package holds too many files";
    const fs::path name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (name.empty() || !lexically_inside(name)) {
      return "the update package names a path outside its folder: " + name.string();
    }
    // Tested apart from the file type, because the type check below would not tell a hard link
    // from a regular file.
    if (archive_entry_hardlink(entry)) return "the update package holds a hard link: " + name.string();
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      // A first look at the link's text; where it really leads is checked on the unpacked tree.
      const char* target = archive_entry_symlink(entry);
      // Link text is read from the folder holding the link: "a/b" pointing to "../c" gives "c" and
      // passes, while "../../c" gives "../c" and is refused.
      const fs::path resolved = name.parent_path() / (target ? target : "");
      if (!target || fs::path(target).is_absolute() || !lexically_inside(resolved)) {
        return "the update package holds a link leading outside its folder: " + name.string();
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "the update package holds a special file: " + name.string();
    }
    // Adds the size the entry states, before its data is read; the data loop below refuses a file
    // that delivers more than that, so the stated size can be counted on here.
    if (archive_entry_size(entry) > 0) total += static_cast<std::uintmax_t>(archive_entry_size(entry));
    if (total > limits.unpacked_bytes) return "the update package unpacks larger than allowed";
    // A folder the owner cannot enter or write could be neither checked nor ever removed.
    const mode_t perm = archive_entry_perm(entry) & 0755;
    // The mask drops set-id and sticky bits and write access for group and others: a file with
    // 06775 becomes 0755. A folder with 0555 gets the owner's bits added and becomes 0755.
    archive_entry_set_perm(entry, type == AE_IFDIR ? (perm | S_IRWXU) : perm);
    archive_entry_set_uid(entry, getuid());
    archive_entry_set_gid(entry, getgid());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return unpack_error("the update package cannot be unpacked", out.get());
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    std::uintmax_t written = 0;
    for (;;) {
      const int b = archive_read_data_block(in.get(), &block, &size, &offset);
      if (b == ARCHIVE_EOF) break;
      if (b != ARCHIVE_OK) return unpack_error("the update package is damaged", in.get());
      written += size;
      if (written > static_cast<std::uintmax_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))) {
        return "the update package holds a file longer than it says";
      }
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
        return unpack_error("the update package cannot be unpacked", out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return unpack_error("the update package cannot be unpacked", out.get());
    }
  }
  // libarchive puts off some work on folders, such as their times, until the close, so an
  // unpacking can still fail here after every entry went well.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return unpack_error("the update package cannot be unpacked", out.get());
  }
  return {};
}

// Gives up quietly when the pipe fails; the child's exit status still tells the parent that
// something went wrong.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
}

// Splits a relative link target or path into its parts, dropping empty ones and ".".
std::deque<std::string> parts_of(const fs::path& p) {
  std::deque<std::string> out;
  for (const auto& part : p) {
    const std::string s = part.string();
    if (!s.empty() && s != "." && s != "/") out.push_back(s);
  }
  return out;
}

fs::path joined(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path p = root;
  for (const auto& part : parts) p /= part;
  return p;
}

// Where the link at `link` (relative to root) leads, followed through every link on the way the
// way the kernel would; empty when it stays inside, else why not.
std::string follow_inside(const fs::path& root, const fs::path& link) {
  constexpr int kMaxHops = 40;
  // `at` is the real folder reached so far, as parts below root, and holds no link; `pending` is
  // what remains to be walked. For "d/e/s" pointing to "../..", a link "l" to "d/e/s/.." looks
  // harmless as text, but the walk reaches s, climbs from d/e to the root, and the last ".." finds
  // `at` empty.
  std::vector<std::string> at;
  for (auto& part : parts_of(link.parent_path())) at.push_back(std::move(part));
  std::deque<std::string> pending;
  std::error_code ec;
  fs::path target = fs::read_symlink(root / link, ec);
  int hops = 0;
  for (;;) {
    if (ec || target.empty() || target.is_absolute()) return "leads outside its folder";
    // Pushed from the back so the order holds: target "c/d" before a pending "x" gives c, d, x.
    for (auto part = parts_of(target); !part.empty(); part.pop_back()) pending.push_front(part.back());
    // Walks the pending parts until the next link (or the end).
    bool more = false;
    while (!pending.empty()) {
      std::string part = std::move(pending.front());
      pending.pop_front();
      if (part == "..") {
        if (at.empty()) return "leads outside its folder";
        at.pop_back();
        continue;
      }
      at.push_back(std::move(part));
      struct stat st {};
      // A part that does not exist counts as a plain name, so a dangling link passes as long as
      // its path stays inside.
      if (::lstat(joined(root, at).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Links that point at each other would never use up the pending parts; the 41st link met
        // on the way ends the walk.
        if (++hops > kMaxHops) return "loops";
        target = fs::read_symlink(joined(root, at), ec);
        // The link's text is read from the folder that holds it.
        at.pop_back();
        more = true;
        break;
      }
    }
    if (!more) return {};
  }
}

}  // namespace

std::string extract(const fs::path& archive_path, const fs::path& into, const Limits& limits,
                    const Cancel* cancel) {
  // The guards refuse absolute names, so the unpacking runs relative to the target folder; a
  // process of its own changes folder without moving the rest of this one.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno_text("the update package cannot be unpacked", errno);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return errno_text("the update package cannot be unpacked", err);
  }
  if (pid == 0) {
    ::close(fds[0]);
    // The archive is opened after the change of folder, so a relative archive_path would be looked
    // up inside `into`.
    const std::string error = ::chdir(into.c_str()) == 0
                                  ? extract_here(archive_path, limits)
                                  : errno_text("the update package cannot be unpacked", errno);
    write_all(fds[1], error);
    ::_exit(error.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string error;
  bool cancelled = false;
  char buf[512];
  for (;;) {
    // Short rounds, so a quit never waits for a large package to finish unpacking.
    if (cancel != nullptr && cancel->cancelled()) {
      cancelled = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the child has closed its end, which it does by exiting; this works only
    // because the parent closed its own copy of the write end before the loop.
    if (n <= 0) break;
    // Text past the cap is still read but dropped, so the child never blocks on a full pipe.
    if (error.size() < 4096) error.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // Reaps the child on every way out of the loop, the killed one included, so no zombie stays
  // behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Comes before the other results, since a killed child also looks like a failed one. Files
  // already unpacked stay in `into` for the caller to remove.
  if (cancelled) return kCancelledText;
  if (!error.empty()) return error;
  // Catches a child that ended without a word, for example by a signal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the update package cannot be unpacked";
  return {};
}

std::string check_links(const fs::path& tree) {
  std::error_code ec;
  // The iterator does not descend into linked folders, so each link is met once, at its own place
  // in the tree.
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path rel = it->path().lexically_relative(tree);
    if (auto why = follow_inside(tree, rel); !why.empty()) {
      return "the update package holds a link that " + why + ": " + rel.string();
    }
  }
  if (ec) return errno_text("the update package cannot be checked", ec.value());
  return {};
}

std::string check_tree(const fs::path& tree, const Settings& settings) {
  struct stat st {};
  const fs::path bin = tree / fs::path(settings.executable).parent_path();
  // lstat does not follow links, so a link to a folder is refused here, as is a link to a program
  // below.
  if (::lstat(bin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "the update package holds no program at " + settings.executable;
  }
  std::set<std::string> programs(settings.companions.begin(), settings.companions.end());
  // With the executable "bin/app", the folder looked at is "bin" and the name added is "app". The
  // set serves twice: each name in it must exist, and nothing else may.
  programs.insert(fs::path(settings.executable).filename().string());
  for (const auto& name : programs) {
    if (::lstat((bin / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
      return "the update package holds no program at " +
             (fs::path(settings.executable).parent_path() / name).string();
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it(bin, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!programs.contains(name)) {
      return "the update package holds a program that is not this application's: " +
             (fs::path(settings.executable).parent_path() / name).string();
    }
  }
  if (ec) return errno_text("the update package cannot be checked", ec.value());
  if (auto why = unlisted_entry(tree, settings.file_list); !why.empty()) return "the update package " + why;
  return {};
}

}  // namespace mirelo::platform::update
