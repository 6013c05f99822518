#include "updater.h"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "minisign.h"
#include "platform/common/json_text.h"
#include "version.h"

namespace mirelo::platform::update {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestInvalid = "Could not fetch a valid release JSON from the remote";

std::string errno_text(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

struct UrlParts {
  std::string scheme, host;
};

std::optional<UrlParts> url_parts(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> out;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      out = UrlParts{scheme, host};
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return out;
}

// One GET, following redirects itself so each hop's address is checked. `sink` sees the body of
// the final answer only; it answers false to stop.
struct FetchSpec {
  std::string url;
  std::uintmax_t max_bytes;
  long total_timeout_s = 0;
  std::function<void()> reset;
  std::function<bool(const char*, std::size_t)> sink;
  std::function<void(std::optional<std::uintmax_t>)> started;
};

struct Transfer {
  CURL* curl;
  const FetchSpec* spec;
  std::uintmax_t received = 0;
  bool started = false;
  bool too_large = false;
  bool sink_failed = false;
  std::optional<std::uintmax_t> length;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return n;  // a redirect's or error page's body: not ours
  if (!t->started) {
    t->started = true;
    curl_off_t len = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    if (len >= 0) t->length = static_cast<std::uintmax_t>(len);
    if (t->length && *t->length > t->spec->max_bytes) {
      t->too_large = true;
      return 0;
    }
    if (t->spec->started) t->spec->started(t->length);
  }
  t->received += n;
  if (t->received > t->spec->max_bytes) {
    t->too_large = true;
    return 0;
  }
  if (!t->spec->sink(data, n)) {
    t->sink_failed = true;
    return 0;
  }
  return n;
}

std::once_flag curl_once;

std::string fetch(const Settings& settings, const FetchSpec& spec, std::string& sink_error) {
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::string url = spec.url;
  for (int hop = 0; hop < 6; ++hop) {
    if (!address_allowed(url, settings.loopback_http)) {
      return "error sending request for url (" + url + "): only https addresses are accepted";
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return "error sending request for url (" + url + "): the network library did not start";
    Transfer t{curl.get(), &spec};
    char error[CURL_ERROR_SIZE] = {};
    if (spec.reset) spec.reset();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, settings.loopback_http ? "http,https" : "https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, settings.limits.connect_timeout_s);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, settings.limits.stall_timeout_s);
    if (spec.total_timeout_s > 0) curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, spec.total_timeout_s);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Mirelo-updater");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (t.too_large) return std::string(kManifestInvalid) + ": the answer is larger than allowed";
    if (t.sink_failed) return sink_error;
    if (rc != CURLE_OK) {
      return "error sending request for url (" + url + "): " + (error[0] ? error : curl_easy_strerror(rc));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &next);
      if (!next) return "Download request failed with status code " + std::to_string(status);
      url = next;
      continue;
    }
    if (status < 200 || status >= 300) {
      return "Download request failed with status code " + std::to_string(status);
    }
    if (t.length && t.received != *t.length) {
      return "error sending request for url (" + url + "): the answer ended early";
    }
    return {};
  }
  return "error sending request for url (" + spec.url + "): too many redirects";
}

bool lexically_inside(const fs::path& p) {
  for (const auto& part : p.lexically_normal()) {
    if (part == "..") return false;
  }
  return !p.is_absolute();
}

// Unpacks into the current folder with libarchive's own guards plus ours: only files, folders
// and links that stay in the tree; no hard links, devices or special bits; the sizes capped.
std::string extract_here(const fs::path& archive_path, const Limits& limits) {
  std::unique_ptr<archive, int (*)(archive*)> in(archive_read_new(), &archive_read_free);
  std::unique_ptr<archive, int (*)(archive*)> out(archive_write_disk_new(), &archive_write_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return std::string("the update package cannot be read: ") + archive_error_string(in.get());
  }
  std::uintmax_t total = 0, entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      return std::string("the update package is damaged: ") + archive_error_string(in.get());
    }
    if (++entries > limits.entries) return "the update package holds too many files";
    const fs::path name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (name.empty() || !lexically_inside(name)) {
      return "the update package names a path outside its folder: " + name.string();
    }
    if (archive_entry_hardlink(entry)) return "the update package holds a hard link: " + name.string();
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      const fs::path resolved = name.parent_path() / (target ? target : "");
      if (!target || fs::path(target).is_absolute() || !lexically_inside(resolved)) {
        return "the update package holds a link leading outside its folder: " + name.string();
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "the update package holds a special file: " + name.string();
    }
    if (archive_entry_size(entry) > 0) total += static_cast<std::uintmax_t>(archive_entry_size(entry));
    if (total > limits.unpacked_bytes) return "the update package unpacks larger than allowed";
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, getuid());
    archive_entry_set_gid(entry, getgid());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return std::string("the update package cannot be unpacked: ") + archive_error_string(out.get());
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    std::uintmax_t written = 0;
    for (;;) {
      const int b = archive_read_data_block(in.get(), &block, &size, &offset);
      if (b == ARCHIVE_EOF) break;
      if (b != ARCHIVE_OK) {
        return std::string("the update package is damaged: ") + archive_error_string(in.get());
      }
      written += size;
      if (written > static_cast<std::uintmax_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))) {
        return "the update package holds a file longer than it says";
      }
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
        return std::string("the update package cannot be unpacked: ") + archive_error_string(out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return std::string("the update package cannot be unpacked: ") + archive_error_string(out.get());
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return std::string("the update package cannot be unpacked: ") + archive_error_string(out.get());
  }
  return {};
}

// The guards refuse absolute names, so the unpacking runs relative to the target folder; a
// process of its own changes folder without moving the rest of this one.
std::string extract(const fs::path& archive_path, const fs::path& into, const Limits& limits) {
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
    std::string error = ::chdir(into.c_str()) == 0
                            ? extract_here(archive_path, limits)
                            : errno_text("the update package cannot be unpacked", errno);
    std::size_t done = 0;
    while (done < error.size()) {
      const ssize_t w = ::write(fds[1], error.data() + done, error.size() - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    ::_exit(error.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string error;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (error.size() < 4096) error.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!error.empty()) return error;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the update package cannot be unpacked";
  return {};
}

std::optional<std::string> text_field(const nlohmann::json& obj, const char* key, bool required) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return required ? std::nullopt : std::optional<std::string>("");
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Closes a descriptor on every way out of the scope that opened it.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  FdCloser(FdCloser&&) = delete;
  FdCloser& operator=(FdCloser&&) = delete;
  ~FdCloser() { close(); }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

bool address_allowed(const std::string& url, bool loopback_http) {
  const auto parts = url_parts(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return loopback_http && parts->scheme == "http" && (parts->host == "127.0.0.1" || parts->host == "[::1]");
}

CheckResult check(const Settings& settings) {
  const auto current = parse_version(settings.current_version);
  if (!current) return std::string("the running version cannot be read: ") + settings.current_version;
  std::string body;
  std::string unused;
  FetchSpec spec{settings.endpoint,
                 settings.limits.manifest_bytes,
                 settings.limits.manifest_timeout_s,
                 [&] { body.clear(); },
                 [&](const char* data, std::size_t n) {
                   body.append(data, n);
                   return true;
                 },
                 nullptr};
  if (auto error = fetch(settings, spec, unused); !error.empty()) return error;
  const auto json = parse_outside_json<nlohmann::json>(body);
  if (json.is_discarded() || !json.is_object()) return std::string(kManifestInvalid);
  const auto version_text = text_field(json, "version", true);
  const auto notes = text_field(json, "notes", false);
  auto platforms = json.find("platforms");
  if (!version_text || !notes || platforms == json.end() || !platforms->is_object()) {
    return std::string(kManifestInvalid);
  }
  const auto version = parse_version(*version_text);
  if (!version) return std::string(kManifestInvalid) + ": the version cannot be read";
  if (compare_versions(*version, *current) <= 0) return std::optional<Update>{};
  auto entry = platforms->find(settings.platform);
  if (entry == platforms->end()) {
    return "the platform `" + settings.platform + "` was not found on the response `platforms` object";
  }
  if (!entry->is_object()) return std::string(kManifestInvalid);
  const auto url = text_field(*entry, "url", true);
  const auto signature = text_field(*entry, "signature", true);
  if (!url || !signature) return std::string(kManifestInvalid);
  return std::optional<Update>{Update{*version_text, *notes, *url, *signature}};
}

Staged::~Staged() {
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

DownloadResult download(const Settings& settings, const Update& update, const Progress& progress) {
  const auto key = parse_public_key(settings.public_key);
  if (!key) return std::string("the trusted signature key of this build cannot be read");
  std::error_code ec;
  fs::create_directories(settings.staging_parent, ec);
  if (ec) return errno_text(settings.staging_parent.string(), ec.value());
  ::chmod(settings.staging_parent.c_str(), 0700);
  std::string pattern = (settings.staging_parent / "update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return errno_text(settings.staging_parent.string(), errno);
  auto staged = std::make_unique<Staged>(pattern);
  const fs::path folder = pattern;
  const fs::path archive_path = folder / "package";

  const int fd = ::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno_text(archive_path.string(), errno);
  FdCloser closer(fd);
  std::string write_error;
  FetchSpec spec{update.url,
                 settings.limits.package_bytes,
                 0,
                 [&] {
                   if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) write_error = "reset failed";
                 },
                 [&](const char* data, std::size_t n) {
                   std::size_t done = 0;
                   while (done < n) {
                     const ssize_t w = ::write(fd, data + done, n - done);
                     if (w < 0 && errno == EINTR) continue;
                     if (w <= 0) {
                       write_error = errno_text(archive_path.string(), errno);
                       return false;
                     }
                     done += static_cast<std::size_t>(w);
                   }
                   if (progress.chunk) progress.chunk(n);
                   return true;
                 },
                 progress.started};
  if (auto error = fetch(settings, spec, write_error); !error.empty()) return error;
  if (::fsync(fd) != 0) return errno_text(archive_path.string(), errno);
  closer.close();

  std::string signature = update.signature;
  if (signature.rfind("untrusted comment:", 0) != 0) {
    std::string decoded(signature.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature.data(),
                          signature.size(), " \n\r\t", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
      return std::string("signature file is malformed");
    }
    decoded.resize(len);
    signature = decoded;
  }
  if (auto error = verify_file(*key, signature, archive_path, settings.limits.package_bytes);
      !error.empty()) {
    return error;
  }

  const fs::path tree = staged->tree();
  if (::mkdir(tree.c_str(), 0755) != 0) return errno_text(tree.string(), errno);
  if (auto error = extract(archive_path, tree, settings.limits); !error.empty()) return error;
  struct stat st {};
  if (::lstat((tree / settings.executable).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !(st.st_mode & S_IXUSR)) {
    return "the update package holds no program at " + settings.executable;
  }
  fs::remove(archive_path, ec);
  return staged;
}

fs::path old_prefix(const fs::path& prefix) {
  return prefix.parent_path() / ("." + prefix.filename().string() + ".old");
}

void remove_old_prefix(const fs::path& prefix) {
  std::error_code ec;
  fs::remove_all(old_prefix(prefix), ec);
}

bool prefix_writable(const fs::path& prefix) {
  return ::access(prefix.c_str(), W_OK | X_OK) == 0 &&
         ::access(prefix.parent_path().c_str(), W_OK | X_OK) == 0;
}

bool prefix_dedicated(const fs::path& prefix, const std::string& program,
                      const std::vector<std::string>& companions, const fs::path& home,
                      const std::vector<fs::path>& keep) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(prefix, ec);
  if (ec || real.empty() || !real.is_absolute()) return false;
  std::vector<fs::path> shared = {"/", "/usr", "/usr/local", "/opt"};
  if (!home.empty()) {
    shared.push_back(fs::weakly_canonical(home, ec));
    shared.push_back(fs::weakly_canonical(home / ".local", ec));
  }
  for (const auto& s : shared) {
    if (real == s) return false;
  }
  for (const auto& folder : keep) {
    const fs::path k = fs::weakly_canonical(folder, ec);
    const auto rel = k.lexically_relative(real);
    if (!rel.empty() && *rel.begin() != "..") return false;
  }
  bool has_program = false;
  for (fs::directory_iterator it(real / "bin", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == program) {
      has_program = true;
    } else if (std::find(companions.begin(), companions.end(), name) == companions.end()) {
      return false;
    }
  }
  return !ec && has_program;
}

std::string install(const Settings& settings, Staged& staged) {
  const fs::path prefix = settings.prefix;
  if (!prefix_writable(prefix)) return errno_text(prefix.string(), EACCES);
  // The new tree must sit on the prefix's own file system for the swap to be one rename.
  std::string pattern = (prefix.parent_path() / ("." + prefix.filename().string() + ".new-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return errno_text(prefix.parent_path().string(), errno);
  const fs::path incoming = pattern;
  std::error_code ec;
  fs::remove(incoming, ec);
  if (::rename(staged.tree().c_str(), incoming.c_str()) != 0) {
    if (errno != EXDEV) return errno_text(incoming.string(), errno);
    fs::copy(staged.tree(), incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      fs::remove_all(incoming, ec);
      return errno_text(incoming.string(), ec.value());
    }
  }
  if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, prefix.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    fs::remove_all(incoming, ec);
    return errno_text(prefix.string(), err);
  }
  // `incoming` now holds the previous tree: kept aside until the new build has started.
  remove_old_prefix(prefix);
  if (::rename(incoming.c_str(), old_prefix(prefix).c_str()) != 0) fs::remove_all(incoming, ec);
  return {};
}

}  // namespace mirelo::platform::update
