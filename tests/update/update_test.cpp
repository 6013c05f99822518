#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/update/minisign.h"
#include "platform/update/updater.h"
#include "platform/update/version.h"

namespace fs = std::filesystem;
namespace upd = mirelo::platform::update;

namespace {

std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// A minisign key pair made for the test run.
struct KeyPair {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  KeyPair() {
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(pk.data(), sk.data());
  }
  std::string public_text() const {
    std::vector<unsigned char> raw = {'E', 'd'};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    return "untrusted comment: minisign public key\n" + b64(raw.data(), raw.size()) + "\n";
  }
  // The signature file's text; `prehashed` picks the BLAKE2b-512 form.
  std::string sign(const std::string& data, bool prehashed,
                   const std::string& trusted = "timestamp:1 file:pkg") const {
    std::vector<unsigned char> message(data.begin(), data.end());
    if (prehashed) {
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
};

std::string tar_gz(const std::vector<Entry>& entries) {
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
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.kind == 'x' ? 0755 : 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    if (e.kind == 'f' || e.kind == 'x') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return {buffer.data(), used};
}

const std::vector<Entry> kGoodTree = {{"bin", 'd', ""},
                                      {"bin/mirelo", 'x', "#!/bin/sh\necho B\n"},
                                      {"share", 'd', ""},
                                      {"share/readme", 'f', "version B"},
                                      {"share/current", 'l', "readme"}};

class Server {
 public:
  explicit Server(const fs::path& folder) {
    int out[2];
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
    char c = 0;
    while (line.size() < 16 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    char* end = nullptr;
    const long port = std::strtol(line.c_str(), &end, 10);
    port_ = (!line.empty() && end != nullptr && *end == '\0' && port > 0 && port < 65536)
                ? static_cast<int>(port)
                : 0;
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class Update : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    std::string pattern = (fs::temp_directory_path() / "mirelo-update-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "www");
    server = std::make_unique<Server>(root / "www");
    ASSERT_GT(server->port(), 0);
  }
  static void TearDownTestSuite() {
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    case_ = root / name;
    fs::create_directories(case_ / "install" / "app" / "bin");
    write_all(case_ / "install" / "app" / "bin" / "mirelo", "#!/bin/sh\necho A\n");
    settings_.endpoint = server->url("/" + name + "-manifest.json");
    settings_.public_key = key_.public_text();
    settings_.platform = "linux-x86_64";
    settings_.current_version = "1.1.7";
    settings_.staging_parent = case_ / "cache";
    settings_.prefix = case_ / "install" / "app";
    settings_.executable = "bin/mirelo";
    settings_.loopback_http = true;
    settings_.limits.stall_timeout_s = 2;
    settings_.limits.connect_timeout_s = 5;
  }

  // Publishes a file on the server; answers its address.
  std::string publish(const std::string& name, const std::string& data) {
    write_all(root / "www" / name, data);
    return server->url("/" + name);
  }

  std::string manifest_for(const std::string& version, const std::string& url, const std::string& signature) {
    const std::string sig = b64(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z",)" +
           R"("platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":")" + sig + R"("}}})";
  }

  upd::Update found() {
    auto result = upd::check(settings_);
    if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
    auto* update = std::get_if<std::optional<upd::Update>>(&result);
    return update && *update ? **update : upd::Update{};
  }

  // Downloads and, when that works, installs; answers the first error text.
  std::string update_with(const upd::Update& update) {
    auto result = upd::download(settings_, update, {});
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    return upd::install(settings_, *std::get<std::unique_ptr<upd::Staged>>(result));
  }

  void expect_untouched() {
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho A\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(settings_.prefix.parent_path()), fs::directory_iterator()),
              1)
        << "something beside the installed prefix";
    if (fs::exists(settings_.staging_parent)) {
      EXPECT_TRUE(fs::is_empty(settings_.staging_parent)) << "staging left behind";
    }
  }

  static fs::path root;
  static std::unique_ptr<Server> server;
  KeyPair key_;
  fs::path case_;
  upd::Settings settings_;
};

fs::path Update::root;
std::unique_ptr<Server> Update::server;

}  // namespace

TEST(UpdateVersion, OrderAndRefusals) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const std::vector<Case> cases = {
      {"1.1.7", "1.1.7", 0},
      {"1.1.8", "1.1.7", 1},
      {"1.2.0", "1.1.10", 1},
      {"1.10.0", "1.9.9", 1},
      {"2.0.0", "1.99.99", 1},
      {"v1.1.7", "1.1.7", 0},
      {"1.2.0-beta.1", "1.2.0", -1},
      {"1.2.0-beta.2", "1.2.0-beta.10", -1},
      {"1.2.0-alpha", "1.2.0-beta", -1},
      {"1.2.0-1", "1.2.0-alpha", -1},
      {"1.2.0+build5", "1.2.0", 0},
  };
  for (const auto& c : cases) {
    auto a = upd::parse_version(c.a), b = upd::parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(upd::compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(upd::compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", " 1.2.3", "1.2.-3"}) {
    EXPECT_FALSE(upd::parse_version(bad)) << bad;
  }
}

TEST(UpdateAddress, HttpsOnlyAndLoopbackHttpOnlyWhenAllowed) {
  struct Case {
    const char* url;
    bool loopback_http;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://updates.example/m.json", false, true},
      {"http://updates.example/m.json", false, false},
      {"http://127.0.0.1:8000/m.json", false, false},
      {"http://127.0.0.1:8000/m.json", true, true},
      {"http://[::1]:8000/m.json", true, true},
      {"http://updates.example/m.json", true, false},
      {"http://127.0.0.1.example/m.json", true, false},
      {"ftp://127.0.0.1/m.json", true, false},
      {"file:///etc/passwd", true, false},
      {"not a url", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(upd::address_allowed(c.url, c.loopback_http), c.allowed) << c.url;
}

TEST_F(Update, ManifestAnswers) {
  const std::string package = publish("ok.tar.gz", tar_gz(kGoodTree));
  const std::string sig = key_.sign(read_all(root / "www" / "ok.tar.gz"), true);
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // empty: no error
    bool update;
  };
  const std::vector<Case> cases = {
      {"newer", manifest_for("1.2.0", package, sig), "", true},
      {"same", manifest_for("1.1.7", package, sig), "", false},
      {"downgrade", manifest_for("1.0.0", package, sig), "", false},
      {"not-json", "<html>hello</html>", "Could not fetch a valid release JSON from the remote", false},
      {"wrong-type", R"({"version":120,"platforms":{}})",
       "Could not fetch a valid release JSON from the remote", false},
      {"no-platforms", R"({"version":"1.2.0"})", "Could not fetch a valid release JSON from the remote",
       false},
      {"bad-version", manifest_for("latest", package, sig),
       "Could not fetch a valid release JSON from the remote", false},
      {"other-platform",
       R"({"version":"1.2.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"s"}}})",
       "the platform `linux-x86_64` was not found on the response `platforms` object", false},
      {"huge",
       R"({"version":"1.2.0","notes":")" + std::string(std::size_t{2} * 1024 * 1024, 'a') +
           R"(","platforms":{}})",
       "Could not fetch a valid release JSON from the remote", false},
  };
  for (const auto& c : cases) {
    settings_.endpoint = publish(c.name + ".json", c.body);
    auto result = upd::check(settings_);
    if (!c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
      EXPECT_EQ(std::get<std::string>(result).rfind(c.error, 0), 0u)
          << c.name << ": " << std::get<std::string>(result);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::optional<upd::Update>>(result))
        << c.name << ": " << std::get<std::string>(result);
    const auto& update = std::get<std::optional<upd::Update>>(result);
    EXPECT_EQ(update.has_value(), c.update) << c.name;
    if (update) {
      EXPECT_EQ(update->version, "1.2.0");
      EXPECT_EQ(update->notes, "Fixes");
      EXPECT_EQ(update->url, package);
    }
  }
}

TEST_F(Update, UnreachableOrRefusedAddresses) {
  struct Case {
    std::string endpoint;
    bool loopback_http;
    std::string contains;
  };
  const std::vector<Case> cases = {
      {server->url("/status/404"), true, "status code 404"},
      {server->url("/status/500"), true, "status code 500"},
      {server->url("/redirect?to=http://updates.example/m.json"), true, "error sending request"},
      {server->url("/redirect?to=ftp://127.0.0.1/m.json"), true, "error sending request"},
      {server->url("/redirect?to=file:///etc/passwd"), true, "error sending request"},
      {server->url("/missing.json"), false, "error sending request"},
      {server->url("/stall"), true, "error sending request"},
  };
  for (const auto& c : cases) {
    settings_.endpoint = c.endpoint;
    settings_.loopback_http = c.loopback_http;
    auto result = upd::check(settings_);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.endpoint;
    EXPECT_NE(std::get<std::string>(result).find(c.contains), std::string::npos)
        << c.endpoint << ": " << std::get<std::string>(result);
  }
}

TEST_F(Update, GoodPackageSwapsThePrefixInBothSignatureForms) {
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    const std::string data = tar_gz(kGoodTree);
    const std::string url = publish(prehashed ? "good-ed.tar.gz" : "good-leg.tar.gz", data);
    settings_.endpoint = publish("good.json", manifest_for("1.2.0", url, key_.sign(data, prehashed)));
    const upd::Update update = found();

    std::optional<std::uintmax_t> total;
    std::uintmax_t received = 0;
    int starts = 0;
    upd::Progress progress{[&](std::optional<std::uintmax_t> t) {
                             ++starts;
                             total = t;
                           },
                           [&](std::uintmax_t n) { received += n; }};
    auto result = upd::download(settings_, update, progress);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<upd::Staged>>(result))
        << std::get<std::string>(result);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(received, data.size());
    // Verified and unpacked, but nothing outside the staging folder yet.
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho A\n");

    auto staged = std::move(std::get<std::unique_ptr<upd::Staged>>(result));
    ASSERT_EQ(upd::install(settings_, *staged), "");
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho B\n");
    EXPECT_EQ(read_all(settings_.prefix / "share" / "current"), "version B");
    EXPECT_EQ(fs::status(settings_.prefix / "bin" / "mirelo").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // The old tree waits beside it until the new build has started.
    EXPECT_EQ(read_all(upd::old_prefix(settings_.prefix) / "bin" / "mirelo"), "#!/bin/sh\necho A\n");
    staged.reset();
    EXPECT_TRUE(fs::is_empty(settings_.staging_parent));
    upd::remove_old_prefix(settings_.prefix);
    EXPECT_FALSE(fs::exists(upd::old_prefix(settings_.prefix)));
    write_all(settings_.prefix / "bin" / "mirelo", "#!/bin/sh\necho A\n");
  }
}

TEST_F(Update, RefusedPackagesInstallNothing) {
  KeyPair other;
  KeyPair same_id_other_key;
  same_id_other_key.id = key_.id;
  const std::string good = tar_gz(kGoodTree);
  std::string tampered = good;
  tampered[tampered.size() / 2] ^= 0x01;

  struct Case {
    std::string name;
    std::string data;       // what the server serves
    std::string signature;  // signature file text
    std::string contains;
    std::string path = "";  // served path when not the file itself
  };
  const std::vector<Case> cases = {
      {"tampered", tampered, key_.sign(good, true), "signature"},
      {"tampered-legacy", tampered, key_.sign(good, false), "signature"},
      {"other-key", good, other.sign(good, true), "signature"},
      {"same-id-other-key", good, same_id_other_key.sign(good, true), "signature"},
      {"garbled-signature", good, "untrusted comment: x\nAAAA\ntrusted comment: t\nBBBB\n", "signature"},
      {"dot-dot", tar_gz({{"bin", 'd', ""}, {"bin/mirelo", 'x', "B"}, {"../evil", 'f', "x"}}), "", "outside"},
      {"dot-dot-inside", tar_gz({{"bin/../../evil", 'f', "x"}, {"bin/mirelo", 'x', "B"}}), "", "outside"},
      {"absolute", tar_gz({{"bin/mirelo", 'x', "B"}, {"/tmp/mirelo-evil", 'f', "x"}}), "", "outside"},
      {"symlink-out", tar_gz({{"bin/mirelo", 'x', "B"}, {"share/out", 'l', "../../../etc"}}), "", "link"},
      {"symlink-absolute", tar_gz({{"bin/mirelo", 'x', "B"}, {"out", 'l', "/etc/passwd"}}), "", "link"},
      {"write-through-link", tar_gz({{"bin/mirelo", 'x', "B"}, {"up", 'l', "bin/.."}, {"up/x", 'f', "x"}}),
       "", "package"},
      {"hard-link", tar_gz({{"bin/mirelo", 'x', "B"}, {"share/h", 'h', "/etc/passwd"}}), "", "hard link"},
      {"no-program", tar_gz({{"share/readme", 'f', "x"}}), "", "no program"},
      {"not-an-archive", "plain text, signed", "", "package"},
      {"truncated", good, key_.sign(good, true), "error sending request", "/truncated/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.name + ".tar.gz";
    std::string url = publish(file, c.data);
    if (!c.path.empty()) url = server->url(c.path + file);
    const std::string signature = c.signature.empty() ? key_.sign(c.data, true) : c.signature;
    settings_.endpoint = publish(c.name + ".json", manifest_for("1.2.0", url, signature));
    const std::string error = update_with(found());
    EXPECT_NE(error.find(c.contains), std::string::npos) << error;
    expect_untouched();
    EXPECT_FALSE(fs::exists(root / "evil"));
    EXPECT_FALSE(fs::exists("/tmp/mirelo-evil"));
  }
}

TEST_F(Update, OversizedPackagesAndStallsAreBounded) {
  const std::string good = tar_gz(kGoodTree);
  const std::string url = publish("big.tar.gz", good);
  settings_.endpoint = publish("big.json", manifest_for("1.2.0", url, key_.sign(good, true)));
  const upd::Update update = found();

  upd::Settings small = settings_;
  small.limits.package_bytes = good.size() - 1;
  auto download = upd::download(small, update, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  expect_untouched();

  small = settings_;
  small.limits.unpacked_bytes = 10;
  download = upd::download(small, update, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  EXPECT_NE(std::get<std::string>(download).find("larger than allowed"), std::string::npos);
  expect_untouched();

  upd::Update stalled = update;
  stalled.url = server->url("/stall");
  download = upd::download(settings_, stalled, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  EXPECT_NE(std::get<std::string>(download).find("error sending request"), std::string::npos);
  expect_untouched();
}

TEST_F(Update, UnwritablePrefixIsRefusedBeforeTheSwap) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  const std::string good = tar_gz(kGoodTree);
  settings_.endpoint =
      publish("ro.json", manifest_for("1.2.0", publish("ro.tar.gz", good), key_.sign(good, true)));
  auto result = upd::download(settings_, found(), {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<upd::Staged>>(result));
  fs::permissions(settings_.prefix.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(upd::prefix_writable(settings_.prefix));
  const std::string error = upd::install(settings_, *std::get<std::unique_ptr<upd::Staged>>(result));
  fs::permissions(settings_.prefix.parent_path(), fs::perms::owner_all);
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  expect_untouched();
}

TEST(UpdatePrefix, OnlyAPrefixOfItsOwnIsSwappedWhole) {
  std::string pattern = (fs::temp_directory_path() / "mirelo-prefix-XXXXXX").string();
  const fs::path home = ::mkdtemp(pattern.data());
  auto make = [](const fs::path& prefix, const std::vector<std::string>& programs) {
    fs::create_directories(prefix / "bin");
    for (const auto& p : programs) write_all(prefix / "bin" / p, "x");
    return prefix;
  };
  const fs::path own = make(home / ".local" / "opt" / "mirelo", {"mirelo"});
  const fs::path with_agent = make(home / "opt" / "with-agent", {"mirelo", "mirelo-agent"});
  const fs::path agent_only = make(home / "opt" / "agent-only", {"mirelo-agent"});
  const fs::path local = make(home / ".local", {"mirelo"});
  const fs::path shared = make(home / "tools", {"mirelo", "other"});
  const fs::path holds_data = make(home / "apps" / "m", {"mirelo"});
  fs::create_directories(holds_data / "share" / "data");
  const fs::path no_program = make(home / "empty", {});
  struct Case {
    fs::path prefix;
    bool dedicated;
  };
  const std::vector<Case> cases = {
      {own, true},     {with_agent, true},  {agent_only, false},       {local, false},
      {shared, false}, {holds_data, false}, {no_program, false},       {home, false},
      {"/usr", false}, {"/", false},        {home / "missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        upd::prefix_dedicated(c.prefix, "mirelo", {"mirelo-agent"}, home, {holds_data / "share" / "data"}),
        c.dedicated)
        << c.prefix;
  }
  std::error_code ec;
  fs::remove_all(home, ec);
}
