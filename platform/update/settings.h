#pragma once
// What the updater is told: where to look, whose signature to trust, what is being replaced,
// and the bounds every step keeps.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/identity.h"
#include "platform/update/cancel.h"

namespace mirelo::platform::update {

struct Limits {
  long connect_timeout_s = 15;
  // A transfer slower than one byte a second for this long is given up.
  long stall_timeout_s = 30;
  long manifest_timeout_s = 60;
  // The whole package download, however steadily it trickles.
  long download_timeout_s = 3600;
  std::uintmax_t manifest_bytes = std::uintmax_t{1024} * 1024;
  std::uintmax_t package_bytes = std::uintmax_t{512} * 1024 * 1024;
  // The unpacked tree, summed over its files, and its number of entries.
  std::uintmax_t unpacked_bytes = std::uintmax_t{2} * 1024 * 1024 * 1024;
  std::uintmax_t entries = 100000;
};

// Written by the install into the prefix, one relative path a line, and carried by every package:
// what an install of this application puts into its prefix, and nothing else.
inline constexpr const char* kInstalledFilesList = "share/" MIRELO_IDENTIFIER "/install_manifest.txt";

struct Settings {
  std::string endpoint;
  std::string public_key;
  std::string platform;                   // "linux-x86_64" or "linux-aarch64"
  std::string current_version;            // the running build's
  std::filesystem::path staging_parent;   // private; staging folders are made inside it
  std::filesystem::path prefix;           // the installed tree being replaced
  std::string executable = "bin/mirelo";  // relative to the prefix
  // The other programs bin/ holds beside the executable; a package must bring each of them.
  std::vector<std::string> companions = {"mirelo-agent"};
  std::filesystem::path file_list = kInstalledFilesList;  // relative to the prefix
  Limits limits;
  // Test builds only: plain http to 127.0.0.1 or ::1 is accepted too.
  bool loopback_http = false;
  // Shared by every copy of these settings; nothing cancels when it is null.
  std::shared_ptr<Cancel> cancel = std::make_shared<Cancel>();
};

}  // namespace mirelo::platform::update
