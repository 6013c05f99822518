#pragma once
// Self-update: the manifest fetched from the update address, the package downloaded into a
// private staging folder, its signature checked before anything is unpacked, the unpacked tree
// checked, and the installed prefix swapped with it in one rename. Every failure answers a text;
// none of them leaves the installed prefix changed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mirelo::platform::update {

struct Limits {
  long connect_timeout_s = 15;
  // A transfer slower than one byte a second for this long is given up.
  long stall_timeout_s = 30;
  long manifest_timeout_s = 60;
  std::uintmax_t manifest_bytes = std::uintmax_t{1024} * 1024;
  std::uintmax_t package_bytes = std::uintmax_t{512} * 1024 * 1024;
  // The unpacked tree, summed over its files, and its number of entries.
  std::uintmax_t unpacked_bytes = std::uintmax_t{2} * 1024 * 1024 * 1024;
  std::uintmax_t entries = 100000;
};

struct Settings {
  std::string endpoint;
  std::string public_key;
  std::string platform;                  // "linux-x86_64" or "linux-aarch64"
  std::string current_version;           // the running build's
  std::filesystem::path staging_parent;  // private; staging folders are made inside it
  std::filesystem::path prefix;          // the installed tree being replaced
  std::string executable;                // relative to the prefix, e.g. "bin/mirelo"
  Limits limits;
  // Test builds only: plain http to 127.0.0.1 or ::1 is accepted too.
  bool loopback_http = false;
};

struct Update {
  std::string version;
  std::string notes;
  std::string url;
  std::string signature;
};

// nullopt: the running version is the newest (never a downgrade).
using CheckResult = std::variant<std::optional<Update>, std::string>;
CheckResult check(const Settings& settings);

// Total length when the server names it; then each chunk's length.
struct Progress {
  std::function<void(std::optional<std::uintmax_t> total)> started;
  std::function<void(std::uintmax_t chunk)> chunk;
};

// The verified, unpacked tree; its staging folder is removed when this goes away.
class Staged {
 public:
  explicit Staged(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~Staged();
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  std::filesystem::path tree() const { return folder_ / "tree"; }

 private:
  std::filesystem::path folder_;
};

using DownloadResult = std::variant<std::unique_ptr<Staged>, std::string>;
DownloadResult download(const Settings& settings, const Update& update, const Progress& progress);

// Swaps the prefix with the staged tree; the old tree stays beside it (old_prefix) until the new
// build starts and calls remove_old_prefix. Empty on success.
std::string install(const Settings& settings, Staged& staged);
std::filesystem::path old_prefix(const std::filesystem::path& prefix);
void remove_old_prefix(const std::filesystem::path& prefix);

// Whether this user may replace the prefix (and the folder holding it).
bool prefix_writable(const std::filesystem::path& prefix);

// Whether the prefix holds this application alone, so swapping it whole takes nothing else with
// it: its bin/ holds the program and nothing but the application's own `companions` (the session
// agent), it is none of the shared prefixes (/, /usr, /usr/local, /opt, the home folder,
// ~/.local), and no folder in `keep` (the user's data) lies inside it.
bool prefix_dedicated(const std::filesystem::path& prefix, const std::string& program,
                      const std::vector<std::string>& companions, const std::filesystem::path& home,
                      const std::vector<std::filesystem::path>& keep);

// The address rule: https, or in test builds plain http to a loopback address.
bool address_allowed(const std::string& url, bool loopback_http);

}  // namespace mirelo::platform::update
