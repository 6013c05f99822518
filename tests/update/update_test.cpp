// The updater from manifest to swap: versions, addresses, manifests, packages that are good and
// packages that must change nothing.

#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/update/minisign.h"
#include "platform/update/version.h"

namespace mirelo::platform::update::test_support {
namespace {

// Takes the updater through each stage on packages built in memory and served by the fixture's
// server. The first tests call version parsing and address filtering directly. The rest follow one
// path: a package and its manifest are published, settings_.endpoint is pointed at the manifest, a
// check yields an Update, download turns that into a Staged tree or an error text, and install
// swaps the tree into the prefix. settings_ is shared by the steps of a test, so the endpoint must
// be set before the check that reads it. Refusals are judged by their error text and by the
// installed tree staying as it was.
TEST(UpdateVersion, OrderAndRefusals) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Each pair isolates one rule. 1.10.0 above 1.9.9 and beta.2 below beta.10 fail if numbers are
  // compared as text; a pre-release sorts below its release, a numeric identifier below a word,
  // and build data after "+" does not count.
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
    // Must be an ASSERT: both optionals are dereferenced just below, so a case that fails to parse
    // has to end the test here.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(upd::compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    // The reversed call catches a comparison that is right in only one direction; for equal pairs
    // -0 is 0, so both calls must give 0.
    EXPECT_EQ(upd::compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  // A right-to-left override, spelled as its bytes.
  const std::string rlo = {'\xe2', '\x80', '\xae'};
  // Refused shapes are too few or too many parts, a leading zero, empty identifiers and stray
  // characters. Since "v1.1.7" is accepted above, the last entry shows that the "v" does not
  // exempt what follows it.
  for (const std::string& bad : std::vector<std::string>{
           "", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", " 1.2.3", "1.2.-3",
           // Every part reaches a dialog: no control character, markup or direction override in any.
           "1.2.3\n", "1.2.3-be\tta", "1.2.3-<b>beta</b>", "1.2.3-" + rlo + "beta", "1.2.3+" + rlo,
           "1.2.3+build." + rlo, "1.2.3+ok.<script>", "1.2.3+ok.a\x1b[31m", "1.2.3+", "1.2.3+a..b",
           "v" + rlo + "1.2.3"}) {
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

// check() has three outcomes, and the table covers them all: an error text, an empty optional when
// there is nothing newer, and a filled optional holding the update.
TEST_F(Update, ManifestAnswers) {
  const std::string package = publish("ok.tar.gz", tar_gz(kGoodTree));
  // Signs the bytes as read back from the served file. The same signature also goes into the 1.1.7
  // and 1.0.0 manifests although it names 1.2.0; this test never downloads, so the mismatch plays
  // no part.
  const std::string sig =
      key_.sign(read_all(root / "www" / "ok.tar.gz"), true, trusted("1.2.0", "ok.tar.gz"));
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // empty: no error
    bool update;
  };
  // The expected answers take 1.1.7 as the installed version. "huge" is well-formed JSON with an
  // empty platforms object, so if its 2 MiB of notes were accepted, the answer would be the
  // missing-platform text; expecting the other error shows that the size ends it first.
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
      // rfind with position 0 can match only at the start, so this is a prefix test: the message
      // may go on with details after the expected text.
      EXPECT_EQ(std::get<std::string>(result).rfind(c.error, 0), 0u)
          << c.name << ": " << std::get<std::string>(result);
      // The result holds a string here, and the std::get for the optional below would throw on it.
      continue;
    }
    // The streamed std::get<std::string> is evaluated only when the assertion fails, which is when
    // the variant holds the error.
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
  // The redirect cases start from an allowed loopback address, so what is refused is the target.
  // "/missing.json" runs with loopback http off and expects the sending error instead of a status
  // code: the address is turned down before any status is reported.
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
    // Both fields are set in every round because settings_ outlives it; otherwise the false of
    // "/missing.json" would still hold for "/stall" and that case would pass for the wrong reason.
    settings_.endpoint = c.endpoint;
    settings_.loopback_http = c.loopback_http;
    auto result = upd::check(settings_);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.endpoint;
    EXPECT_NE(std::get<std::string>(result).find(c.contains), std::string::npos)
        << c.endpoint << ": " << std::get<std::string>(result);
  }
}

TEST_F(Update, GoodPackageSwapsThePrefixInBothSignatureForms) {
  // Both signature forms run in one fixture, so each round has to leave the prefix ready for the
  // next; see the write at the end of the loop.
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    const std::string data = tar_gz(kGoodTree);
    settings_.endpoint = release("1.2.0", prehashed ? "good-ed.tar.gz" : "good-leg.tar.gz", data, prehashed);
    const upd::Update update = found();

    std::optional<std::uintmax_t> total;
    std::uintmax_t received = 0;
    int starts = 0;
    // The first callback gets the length, which may be absent; the second gets the size of each
    // piece, not a running total, so the test adds the pieces up itself.
    upd::Progress progress{[&](std::optional<std::uintmax_t> t) {
                             ++starts;
                             total = t;
                           },
                           [&](std::uintmax_t n) { received += n; }};
    auto result = upd::download(settings_, update, progress);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<upd::Staged>>(result))
        << std::get<std::string>(result);
    EXPECT_EQ(starts, 1);
    // An empty optional never equals a number, so this also fails if no length was announced.
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(received, data.size());
    // Verified and unpacked, but nothing outside the staging folder yet.
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho A\n");

    // Moved out of the variant so that the test alone decides when the staging folder goes, with
    // the reset() further down.
    auto staged = std::move(std::get<std::unique_ptr<upd::Staged>>(result));
    // install reports success as an empty string and failure as the error text.
    ASSERT_EQ(upd::install(settings_, *staged), "");
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo"), "#!/bin/sh\necho B\n");
    EXPECT_EQ(read_all(settings_.prefix / "share" / "current"), "version B");
    EXPECT_EQ(read_all(settings_.prefix / "bin" / "mirelo-agent"), "#!/bin/sh\necho agent B\n");
    // Masked to the owner's execute bit, so the other permission bits may differ without failing
    // the test.
    EXPECT_EQ(fs::status(settings_.prefix / "bin" / "mirelo").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // The old tree waits beside it until the new build has started.
    EXPECT_EQ(read_all(upd::old_prefix(settings_.prefix) / "bin" / "mirelo"), "#!/bin/sh\necho A\n");
    // Destroying Staged removes its folder. The parent must remain, as is_empty throws on a
    // missing path, and nothing else may be left in it, a lock file included.
    staged.reset();
    EXPECT_TRUE(fs::is_empty(settings_.staging_parent));
    upd::remove_old_prefix(settings_.prefix);
    EXPECT_FALSE(fs::exists(upd::old_prefix(settings_.prefix)));
    // Puts the A program back, since the next round expects it in the prefix before the install
    // and in the old tree after it.
    write_all(settings_.prefix / "bin" / "mirelo", "#!/bin/sh\necho A\n");
  }
}

TEST_F(Update, RefusedPackagesInstallNothing) {
  KeyPair other;
  KeyPair same_id_other_key;
  // With the trusted key's id copied, comparing ids no longer tells the two apart; only checking
  // the signature itself can refuse this key.
  same_id_other_key.id = key_.id;
  const std::string good = tar_gz(kGoodTree);
  std::string tampered = good;
  // Flips a single bit in the middle, so the length stays the same and no size check can catch the
  // change.
  tampered[tampered.size() / 2] ^= 0x01;

  // Signed for the case's own file as version 1.2.0, as a release of it would be.
  auto signed_as = [&](const KeyPair& by, const std::string& data, const std::string& name,
                       bool prehashed = true) {
    // Takes the bare case name and adds the ending, to match the file name under which the loop
    // below publishes the data.
    return by.sign(data, prehashed, trusted("1.2.0", name + ".tar.gz"));
  };
  // A link leading back to the tree's top lets a chain of them climb out of it while its text
  // looks inside: "l/l/l/../../.." is "." by its letters but three folders up on disk.
  write_all(case_ / "outside" / "bin" / "mirelo", "#!/bin/sh\necho outside\n");
  write_all(case_ / "outside" / "bin" / "mirelo-agent", "#!/bin/sh\necho outside\n");
  // The decoys are complete, executable programs, so a "bin" link that reached them would satisfy
  // a check that merely looks for both programs. The case has to fail on the link itself.
  fs::permissions(case_ / "outside" / "bin" / "mirelo", fs::perms::owner_all);
  fs::permissions(case_ / "outside" / "bin" / "mirelo-agent", fs::perms::owner_all);

  struct Case {
    std::string name;
    std::string data;       // what the server serves
    std::string signature;  // signature file text; empty: signed_as by the trusted key
    std::string contains;
    std::string path = "";  // served path when not the file itself
  };
  // Cases with an empty signature get a good one over the bytes served, so their error must come
  // from the archive's content. Among the wrong releases, "old-release" changes only the version
  // and "other-file" only the name; "1.2.0-rc.1" begins with the offered version, so a prefix
  // match is not enough. "no-list" drops the last entry of kGoodTree, so the list has to stay last
  // there. "truncated" is signed over the whole package and must fail as a broken transfer, before
  // the signature matters.
  const std::vector<Case> cases = {
      {"tampered", tampered, signed_as(key_, good, "tampered"), "signature"},
      {"tampered-legacy", tampered, signed_as(key_, good, "tampered-legacy", false), "signature"},
      {"other-key", good, signed_as(other, good, "other-key"), "signature"},
      {"same-id-other-key", good, signed_as(same_id_other_key, good, "same-id-other-key"), "signature"},
      {"garbled-signature", good, "untrusted comment: x\nAAAA\ntrusted comment: t\nBBBB\n", "signature"},
      // Good signatures by the trusted key, made for another release: an old package offered
      // as the new version, another file, or minisign's own comment that names no version.
      {"old-release", good, key_.sign(good, true, trusted("1.0.0", "old-release.tar.gz")), "signature"},
      {"other-file", good, key_.sign(good, true, trusted("1.2.0", "mirelo-1.2.0.tar.gz")), "signature"},
      {"newer-comment", good, key_.sign(good, true, trusted("1.2.0-rc.1", "newer-comment.tar.gz")),
       "signature"},
      {"default-comment", good, key_.sign(good, true, "timestamp:1\tfile:default-comment.tar.gz\thashed"),
       "signature"},
      {"dot-dot", tar_gz({{"bin", 'd', ""}, {"bin/mirelo", 'x', "B"}, {"../evil", 'f', "x"}}), "", "outside"},
      {"dot-dot-inside", tar_gz({{"bin/../../evil", 'f', "x"}, {"bin/mirelo", 'x', "B"}}), "", "outside"},
      {"absolute", tar_gz({{"bin/mirelo", 'x', "B"}, {"/tmp/mirelo-evil", 'f', "x"}}), "", "outside"},
      {"symlink-out", tar_gz({{"bin/mirelo", 'x', "B"}, {"share/out", 'l', "../../../etc"}}), "", "link"},
      {"symlink-absolute", tar_gz({{"bin/mirelo", 'x', "B"}, {"out", 'l', "/etc/passwd"}}), "", "link"},
      {"symlink-root", tar_gz(good_tree_with({{"share/root", 'l', "/"}})), "", "link"},
      {"bin-through-chain",
       tar_gz({{"l", 'l', "."}, {"bin", 'l', "l/l/l/../../../outside/bin"}, list_of({"l", "bin"})}), "",
       "link"},
      {"chain-deep-in-share", tar_gz(good_tree_with({{"l", 'l', "."}, {"share/up", 'l', "../l/l/../.."}})),
       "", "link"},
      {"chain-through-other-link",
       tar_gz(
           good_tree_with({{"l", 'l', "."}, {"share/top", 'l', "../l"}, {"share/up", 'l', "top/l/../.."}})),
       "", "link"},
      {"link-loop", tar_gz(good_tree_with({{"share/a", 'l', "b"}, {"share/b", 'l', "a"}})), "", "loops"},
      {"write-through-link", tar_gz({{"bin/mirelo", 'x', "B"}, {"up", 'l', "bin/.."}, {"up/x", 'f', "x"}}),
       "", "package"},
      {"hard-link", tar_gz({{"bin/mirelo", 'x', "B"}, {"share/h", 'h', "/etc/passwd"}}), "", "hard link"},
      {"no-program", tar_gz({{"share/readme", 'f', "x"}}), "", "no program"},
      {"no-agent", tar_gz({{"bin/mirelo", 'x', "B"}, list_of({"bin/mirelo"})}), "",
       "no program at bin/mirelo-agent"},
      {"agent-not-a-program",
       tar_gz({{"bin/mirelo", 'x', "B"},
               {"bin/mirelo-agent", 'f', "B"},
               list_of({"bin/mirelo", "bin/mirelo-agent"})}),
       "", "no program at bin/mirelo-agent"},
      {"other-program", tar_gz(good_tree_with({{"bin/helper", 'x', "x"}})), "",
       "not this application's: bin/helper"},
      {"other-entry-in-bin", tar_gz(good_tree_with({{"bin/lib", 'd', ""}})), "",
       "not this application's: bin/lib"},
      {"no-list", tar_gz(std::vector<Entry>(kGoodTree.begin(), kGoodTree.end() - 1)), "",
       "no list of installed files"},
      {"unlisted-file", tar_gz(good_tree_with({{"share/extra", 'f', "x"}}, false)), "",
       "holds share/extra, which its list of installed files does not name"},
      {"not-an-archive", "plain text, signed", "", "package"},
      {"truncated", good, signed_as(key_, good, "truncated"), "error sending request", "/truncated/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.name + ".tar.gz";
    // Published even when the case has its own path, because that path is joined with the same
    // file name.
    std::string url = publish(file, c.data);
    if (!c.path.empty()) url = server->url(c.path + file);
    const std::string signature = c.signature.empty() ? signed_as(key_, c.data, c.name) : c.signature;
    settings_.endpoint = publish(c.name + ".json", manifest_for("1.2.0", url, signature));
    // found() must still yield an update for these manifests, so the refusals tested here happen
    // after the manifest stage.
    const std::string error = update_with(found());
    EXPECT_NE(error.find(c.contains), std::string::npos) << error;
    expect_untouched();
    // The archives name these two targets outright, so they are looked up by path. The one in /tmp
    // is shared by the whole machine: a file of that name left from elsewhere would fail every
    // case.
    EXPECT_FALSE(fs::exists(root / "evil"));
    EXPECT_FALSE(fs::exists("/tmp/mirelo-evil"));
  }
}

// A folder recorded without the owner's write or search bits could be neither checked nor
// removed with its staging folder, nor later with the tree it replaced.
TEST_F(Update, StagedFoldersAreTheOwners) {
  // The fourth field is the recorded mode: 0500 lacks write and 0 lacks everything. Each folder
  // comes before its file in the archive, so unpacking has to write into a folder recorded as
  // closed.
  const std::string data = tar_gz(good_tree_with({{"share/locked", 'd', "", 0500},
                                                  {"share/locked/f", 'f', "x"},
                                                  {"share/closed", 'd', "", 0},
                                                  {"share/closed/g", 'f', "y"}}));
  settings_.endpoint = release("1.2.0", "perm.tar.gz", data);
  auto result = upd::download(settings_, found(), {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<upd::Staged>>(result)) << std::get<std::string>(result);
  // Only the path is copied; `result` still owns the staged tree and has to outlive the checks
  // below.
  const fs::path tree = std::get<std::unique_ptr<upd::Staged>>(result)->tree();
  for (const fs::path& folder : {tree / "share" / "locked", tree / "share" / "closed", tree / "bin"}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::owner_all, fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(read_all(tree / "share" / "locked" / "f"), "x");
}

TEST_F(Update, OversizedPackagesAndStallsAreBounded) {
  const std::string good = tar_gz(kGoodTree);
  settings_.endpoint = release("1.2.0", "big.tar.gz", good);
  const upd::Update update = found();

  upd::Settings small = settings_;
  // One byte under the real size, the tightest limit that must still refuse the package.
  small.limits.package_bytes = good.size() - 1;
  auto download = upd::download(small, update, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  expect_untouched();

  // Starts again from the fixture's settings; otherwise the package limit above would end this
  // download before anything is unpacked.
  small = settings_;
  // Ten bytes is less than the program alone, whose "#!/bin/sh" and "echo B" lines take 17.
  small.limits.unpacked_bytes = 10;
  download = upd::download(small, update, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  EXPECT_NE(std::get<std::string>(download).find("larger than allowed"), std::string::npos);
  expect_untouched();

  // Only the address changes; version and signature stay good, so the failure can come only from
  // the transfer.
  upd::Update stalled = update;
  stalled.url = server->url("/stall");
  download = upd::download(settings_, stalled, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(download));
  EXPECT_NE(std::get<std::string>(download).find("error sending request"), std::string::npos);
  expect_untouched();
}

TEST_F(Update, UnwritablePrefixIsRefusedBeforeTheSwap) {
  // Permission bits do not stop the superuser, so the install below would succeed and the test
  // would mean nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  const std::string good = tar_gz(kGoodTree);
  settings_.endpoint = release("1.2.0", "ro.tar.gz", good);
  auto result = upd::download(settings_, found(), {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<upd::Staged>>(result));
  // Swapping a folder changes entries of its parent, so it is the parent that loses its write bit.
  // The download came first so that only the install meets the closed folder.
  fs::permissions(settings_.prefix.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(upd::prefix_writable(settings_.prefix));
  const std::string error = upd::install(settings_, *std::get<std::unique_ptr<upd::Staged>>(result));
  // Restored before the error is examined. No ASSERT may come between the two permission changes,
  // as it would leave the test early with the folder still closed.
  fs::permissions(settings_.prefix.parent_path(), fs::perms::owner_all);
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  expect_untouched();
}

}  // namespace
}  // namespace mirelo::platform::update::test_support
