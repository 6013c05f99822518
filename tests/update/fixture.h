/*
 * Builds signed releases and serves them over loopback HTTP, so that the updater's check, download
 * and install run against real files. A test packs entries with tar_gz, release() signs the
 * package and writes it with its manifest below root/www, and found() and update_with() then drive
 * the updater through settings_. The server and the temporary root are shared by the suite, while
 * the key, the installed prefix and the staging folder belong to one test. The suite's set-up has
 * to come first, because it initialises libsodium and starts the server whose address each SetUp
 * uses.
 */
#pragma once
// What the updater's tests share: a minisign key pair made for the run, packages built in
// memory, the loopback server (serve.py) and a fixture with an installed prefix to replace.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/update/updater.h"

namespace mirelo::platform::update::test_support {

namespace fs = std::filesystem;
namespace upd = mirelo::platform::update;

// The encoded length counts the terminating zero that libsodium writes, and the resize drops it: 3
// bytes need 5 places and give 4 characters.
inline std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
inline std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates missing folders and replaces an existing file. The temporary stream closes at the end of
// its statement, so the data is written out before the function returns.
inline void write_all(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// A minisign key pair made for the test run.
struct KeyPair {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  // Needs sodium_init() to have run. The Update fixture's key_ meets this, since gtest creates the
  // fixture after SetUpTestSuite.
  KeyPair() {
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(pk.data(), sk.data());
  }
  std::string public_text() const {
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key: 42 bytes, or 56 base64
    // characters.
    std::vector<unsigned char> raw = {'E', 'd'};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    return "untrusted comment: minisign public key\n" + b64(raw.data(), raw.size()) + "\n";
  }
  // The signature file's text; `prehashed` picks the BLAKE2b-512 form.
  std::string sign(const std::string& data, bool prehashed, const std::string& trusted) const {
    std::vector<unsigned char> message(data.begin(), data.end());
    if (prehashed) {
      // The 64-byte hash takes the place of the data as the message to sign; the marker changes
      // from "Ed" to "ED" below so that a reader knows which form to verify.
      message.assign(crypto_generichash_BYTES_MAX, 0);
      crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
    }
    std::vector<unsigned char> sig = {
        'E', prehashed ? static_cast<unsigned char>('D') : static_cast<unsigned char>('d')};
    sig.insert(sig.end(), id.begin(), id.end());
    std::array<unsigned char, crypto_sign_BYTES> s{};
    crypto_sign_detached(s.data(), nullptr, message.data(), message.size(), sk.data());
    sig.insert(sig.end(), s.begin(), s.end());
    // Skips the 2-byte marker and the 8-byte key id, so the second signature covers the first
    // signature followed by the trusted comment. Changing the comment, or moving it to another
    // signature, therefore breaks the check.
    std::vector<unsigned char> global_msg(sig.begin() + 10, sig.end());
    global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
    std::array<unsigned char, crypto_sign_BYTES> g{};
    crypto_sign_detached(g.data(), nullptr, global_msg.data(), global_msg.size(), sk.data());
    return "untrusted comment: signature from minisign secret key\n" + b64(sig.data(), sig.size()) +
           "\ntrusted comment: " + trusted + "\n" + b64(g.data(), g.size()) + "\n";
  }
};

struct Entry {
  std::string path;
  char kind;            // 'f' file, 'x' program, 'd' folder, 'l' symbolic link, 'h' hard link
  std::string content;  // file content, or link target
  int perm = -1;        // the mode bits to record, when not the kind's usual ones
};

inline std::string tar_gz(const std::vector<Entry>& entries) {
  // Holds the compressed result, so a package has to stay below 8 MiB once packed.
  std::vector<char> buffer(std::size_t{8} * 1024 * 1024);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    switch (e.kind) {
      case 'd':
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case 'l':
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        archive_entry_set_perm(entry, 0777);
        break;
      case 'h':
        archive_entry_set_filetype(entry, AE_IFREG);
        // A hard link names another path in the archive and carries no data, so no size is set.
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.kind == 'x' ? 0755 : 0644);
        // The size stands in the header, ahead of the data, so it must be set before the header is
        // written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    // Comes after the switch so that it overrides the kind's usual mode. 0 is a valid mode to ask
    // for, which is why -1 stands for "not given".
    if (e.perm >= 0) archive_entry_set_perm(entry, static_cast<mode_t>(e.perm));
    archive_write_header(a, entry);
    if (e.kind == 'f' || e.kind == 'x') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream; until then `used` doesn't cover the whole archive.
  archive_write_close(a);
  archive_write_free(a);
  return {buffer.data(), used};
}

inline const std::string kList = upd::kInstalledFilesList;

// The list of installed files naming `paths` and itself.
inline Entry list_of(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& p : paths) text += p + "\n";
  return {kList, 'f', text + kList + "\n"};
}

// The list has to stay the last entry, because good_tree_with() drops the last one and builds a
// new list. Folders are left out of the list.
inline const std::vector<Entry> kGoodTree = {
    {"bin", 'd', ""},
    {"bin/mirelo", 'x', "#!/bin/sh\necho B\n"},
    {"bin/mirelo-agent", 'x', "#!/bin/sh\necho agent B\n"},
    {"share", 'd', ""},
    {"share/readme", 'f', "version B"},
    {"share/current", 'l', "readme"},
    list_of({"bin/mirelo", "bin/mirelo-agent", "share/readme", "share/current"})};

// A good tree with `more` added (and listed, when `listed`).
inline std::vector<Entry> good_tree_with(const std::vector<Entry>& more, bool listed = true) {
  // Leaves the old list out; the new one at the end names the same four files plus the additions.
  // With `listed` false an addition is in the package but not in its list.
  std::vector<Entry> tree(kGoodTree.begin(), kGoodTree.end() - 1);
  std::vector<std::string> names = {"bin/mirelo", "bin/mirelo-agent", "share/readme", "share/current"};
  for (const auto& e : more) {
    tree.push_back(e);
    if (listed && e.kind != 'd') names.push_back(e.path);
  }
  tree.push_back(list_of(names));
  return tree;
}

// serve.py on a port of its own; see that file for the misbehaving answers it gives.
class Server {
 public:
  explicit Server(const fs::path& folder) {
    int out[2];
    // On failure port_ stays 0, which SetUpTestSuite reports, and pid_ stays -1, so the destructor
    // has nothing to stop.
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execlp("python3", "python3", MIRELO_UPDATE_SERVER, folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The helper prints the port it listens on as its first line.
    std::string line;
    // The write end is closed on this side, so a helper that exits without printing ends the read
    // instead of blocking it. The line then stays empty and port_ is 0.
    char c = 0;
    while (line.size() < 16 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    char* end = nullptr;
    const long port = std::strtol(line.c_str(), &end, 10);
    // The whole line has to be a number from 1 to 65535: "8080" is taken, "8080x" gives 0.
    port_ = (!line.empty() && end != nullptr && *end == '\0' && port > 0 && port < 65536)
                ? static_cast<int>(port)
                : 0;
  }
  // The guard matters: kill() with -1 would signal every process this user may signal. Waiting
  // reaps the helper, so none is left as a zombie.
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would stop the same process a second time.
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// One installed prefix (version A) per test, a staging folder beside it and the suite's server.
class Update : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    std::string pattern = (fs::temp_directory_path() / "mirelo-update-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string.
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "www");
    server = std::make_unique<Server>(root / "www");
    ASSERT_GT(server->port(), 0);
  }
  static void TearDownTestSuite() {
    // The server stops before its folder is deleted.
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    case_ = root / name;
    fs::create_directories(case_ / "install" / "app" / "bin");
    write_all(case_ / "install" / "app" / "bin" / "mirelo", "#!/bin/sh\necho A\n");
    // Each test has its own manifest address. release() publishes under another name, the
    // package's plus ".json", so a test using it has to put the address it answers here.
    settings_.endpoint = server->url("/" + name + "-manifest.json");
    settings_.public_key = key_.public_text();
    settings_.platform = "linux-x86_64";
    settings_.current_version = "1.1.7";
    settings_.staging_parent = case_ / "cache";
    settings_.prefix = case_ / "install" / "app";
    settings_.loopback_http = true;
    // Short limits keep the tests of a stalled server quick.
    settings_.limits.stall_timeout_s = 2;
    settings_.limits.connect_timeout_s = 5;
  }

  // Publishes a file on the server; answers its address.
  std::string publish(const std::string& name, const std::string& data) {
    write_all(root / "www" / name, data);
    return server->url("/" + name);
  }

  std::string manifest_for(const std::string& version, const std::string& url, const std::string& signature) {
    // The signature is a text of several lines, so it is encoded once more to fit into one JSON
    // string. The version and address go in unescaped and must hold no quotes.
    const std::string sig = b64(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z",)" +
           R"("platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":")" + sig + R"("}}})";
  }

  // The trusted comment a release of `version` in `file` is signed with.
  static std::string trusted(const std::string& version, const std::string& file) {
    return "mirelo " + version + " " + file;
  }

  // Publishes `data` as `file` and a manifest offering it as `version`, signed for that version
  // and file; answers the manifest's address.
  std::string release(const std::string& version, const std::string& file, const std::string& data,
                      bool prehashed = true) {
    const std::string url = publish(file, data);
    return publish(file + ".json",
                   manifest_for(version, url, key_.sign(data, prehashed, trusted(version, file))));
  }

  upd::Update found() {
    // An error fails the test, but "no update" doesn't: both return an empty Update, so a caller
    // that expects one should look at its fields.
    auto result = upd::check(settings_);
    if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
    auto* update = std::get_if<std::optional<upd::Update>>(&result);
    return update && *update ? **update : upd::Update{};
  }

  // Downloads and, when that works, installs; answers the first error text.
  std::string update_with(const upd::Update& update) {
    auto result = upd::download(settings_, update, {});
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    // The staged package is owned by `result` and so lives until install() has returned.
    return upd::install(settings_, *std::get<std::unique_ptr<upd::Staged>>(result));
  }

  void expect_untouched() {
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho A\n");
    // SetUp puts just the prefix into this folder, so a second entry would be an old or half-made
    // copy left by a swap.
    EXPECT_EQ(std::distance(fs::directory_iterator(settings_.prefix.parent_path()), fs::directory_iterator()),
              1)
        << "something beside the installed prefix";
    // SetUp doesn't create the staging folder, so it may be absent when an update is refused
    // early.
    if (fs::exists(settings_.staging_parent)) {
      EXPECT_TRUE(fs::is_empty(settings_.staging_parent)) << "staging left behind";
    }
  }

  static inline fs::path root;
  static inline std::unique_ptr<Server> server;
  KeyPair key_;
  fs::path case_;
  upd::Settings settings_;
};

}  // namespace mirelo::platform::update::test_support
