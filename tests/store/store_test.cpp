/*
 * Drives the data commands against real files in a fresh folder for each fixture test and checks
 * the answer, the bytes, the permission bits and what else is left in the folder. A typical case
 * pins the UI language, clears the data folder, plants a file, link, FIFO or folder at the path
 * under test, runs one command and compares its error text word for word. Calls that could block
 * or read without end go through answer_within, so they run in a child process and come back as
 * plain text. The migration cases do the same with the legacy path and compare what was printed on
 * stderr. The last group also forks a writer and kills it over and over to check that a write is
 * atomic.
 */
#include "src/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/utf8.h"
#include "src/lang.h"
#include "tests/store/store_fixture.h"

namespace mirelo::store {
namespace {

using testing_support::answer_within;
using testing_support::DataFolderTest;
using testing_support::mode_of;
using testing_support::put;
using testing_support::slurp;
namespace fs = std::filesystem;

// Holds multi-byte characters on purpose, so the byte-for-byte comparisons below also cover text
// outside ASCII. It has to stay valid UTF-8, because reading refuses anything else.
const std::string kDocument =
    R"({"schemaVersion":2,"exportedAt":1767225600000,"deviceName":"桌面","tasks":[{"id":"t1","title":"明天下午三点开会"}],"occurrences":[],"kv":[]})";

// Expected messages are built from the C library's own text for the error number, so no test
// depends on how a given system words it.
std::string os_text(int error) { return std::strerror(error); }

// Flattens an answer to one string, since answer_within can carry only text out of its child.
// Success gets a visible marker, which keeps it apart from both an error text and the nullopt of a
// call that hung or died.
std::string error_of(const Answer& answer) { return answer.ok() ? "(no error)" : answer.error_text(); }

// Things at a file's path that must never be read: each could block the reader for good or
// make it read without end, or is too big to hold in memory.
struct Unreadable {
  const char* kind;
  // Takes the path as an argument, so the same maker can plant its obstacle at the data file's
  // place or at the legacy file's.
  std::function<void(const fs::path&)> make;
  const char* language;
  std::string reason;       // what follows the error prefix
  std::string read_reason;  // where reading says otherwise than setting aside
};

// Returns void because the ASSERT macros leave the function with a plain return. The parent folder
// is made first, as mkfifo does not create it.
void make_fifo(const fs::path& at) {
  fs::create_directories(at.parent_path());
  ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
}

// The path must be free: create_symlink throws if something is already there, so callers clear the
// folder first.
void make_zero_link(const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::create_symlink("/dev/zero", at);
}

// Sparse: one byte over the cap without filling the disk.
void make_oversize(const fs::path& at) {
  fs::create_directories(at.parent_path());
  const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // 512 * 1024 * 1024 + 1 is 536,870,913 bytes. The same file is also past the smaller 64 MB bound
  // for reading, so one file serves both limits.
  ASSERT_EQ(::ftruncate(fd, off_t{512} * 1024 * 1024 + 1), 0);
  ::close(fd);
}

const std::vector<Unreadable>& unreadables() {
  // Rows that leave out read_reason get an empty string there, which the tests take to mean that
  // reading gives the same reason as setting aside. Only the oversize rows differ, because the two
  // operations have different size limits.
  static const std::vector<Unreadable> kCases = {
      {"FIFO", &make_fifo, "en", "it isn't a regular file"},
      {"FIFO", &make_fifo, "zh", "不是普通文件"},
      {"link to /dev/zero", &make_zero_link, "en", "it isn't a regular file"},
      {"file over 512 MB", &make_oversize, "en", "it's larger than 512 MB", "it's larger than 64 MB"},
      {"file over 512 MB", &make_oversize, "zh", "文件超过 512 MB", "文件超过 64 MB"},
  };
  return kCases;
}

class StoreTest : public DataFolderTest {};

// The page measures a document in UTF-16 code units; the host's bound must count the same way.
TEST(DocumentBound, CountsTheUnitsThePageCounts) {
  // The last row adds up one unit for each of a, b and 明 and two for the emoji, a surrogate pair:
  // 1 + 2 + 1 + 1 = 5, although the text is 9 bytes of UTF-8.
  const struct {
    const char* text;
    std::size_t units;
  } cases[] = {
      {"", 0}, {"plain", 5}, {"é", 1}, {"明天下午", 4}, {"😀", 2}, {"a😀b明", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf16_length(c.text), c.units) << c.text;
  }
}

// A file the page would refuse is refused before it crosses to the page: a huge one without a
// byte read, one just past the bound after reading; nothing is written or set aside for it.
TEST_F(StoreTest, ADataFileBeyondThePagesBoundIsRefusedAndLeftAsItIs) {
  // One UTF-16 unit takes at most three bytes of UTF-8, so a file can be refused on its size alone
  // once it is past three bytes a unit. Below that the text has to be counted: in the second row
  // each 'a' is one byte and one unit, which puts the file exactly one unit over.
  const struct {
    const char* kind;
    std::uintmax_t bytes;
    bool sparse;
  } cases[] = {
      {"three bytes a unit and one more", kMaxDataFileBytes + 1, true},
      {"one ASCII unit past the bound", kMaxDocumentUnits + 1, false},
  };
  for (const char* language : {"en", "zh"}) {
    lang::pin_language_for_tests(language);
    const std::string expected = std::string(language) == "en"
                                     ? "Couldn't read the data file: it's larger than 64 MB"
                                     : "读取数据文件失败：文件超过 64 MB";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + " " + language);
      // Start from an empty folder for each row, or the count of entries at the end would include
      // earlier leftovers.
      fs::remove_all(data_dir());
      fs::create_directories(data_dir());
      const int fd = ::open(data_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      if (c.sparse) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.bytes)), 0);
      } else {
        const std::string chunk(std::size_t{1} << 20, 'a');
        // Writes 1 MiB at a time and only the remainder in the last pass, so the size is exact. A
        // short write fails the assertion instead of leaving a file that is under the bound.
        for (std::uintmax_t left = c.bytes; left > 0;) {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
          ASSERT_EQ(::write(fd, chunk.data(), n), static_cast<ssize_t>(n));
          left -= n;
        }
      }
      ::close(fd);
      // The child is a fork, so it inherits the language pinned above and the redirected data
      // folder.
      EXPECT_EQ(answer_within([] { return error_of(cmd_store_read()); }), expected);
      EXPECT_EQ(fs::file_size(data_file()), c.bytes);
      // One entry means the data file alone: no temporary file and no copy set aside.
      EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(StoreTest, FirstStartHasNoDataFileYet) {
  // No file yet is a success with a null value, not an error. SetUp does not create the data
  // folder, so the checks below show that the read itself made it, with private bits.
  const Answer read = cmd_store_read();
  ASSERT_TRUE(read.ok()) << read.error_text();
  EXPECT_TRUE(read.json().is_null());
  EXPECT_TRUE(fs::is_directory(data_dir()));
  EXPECT_EQ(mode_of(data_dir()), 0700u);

  const Answer aside = cmd_store_save_aside("before-import-x");
  ASSERT_TRUE(aside.ok()) << aside.error_text();
  EXPECT_TRUE(aside.json().is_null());

  const Answer path = cmd_data_path();
  ASSERT_TRUE(path.ok());
  // The path is answered even though nothing exists there, and asking for it must not create the
  // file.
  EXPECT_EQ(path.json(), data_file().string());
  EXPECT_FALSE(fs::exists(data_file()));
}

TEST_F(StoreTest, WriteReplacesTheFileWithExactlyTheTextPrivately) {
  // With the umask cleared, nothing but the store's own modes can produce the 0700 and 0600
  // expected below. It is put back before the first ASSERT, because an early return would leave it
  // cleared for the tests that follow.
  const mode_t old_umask = ::umask(0);
  const Answer first = cmd_store_write("{}");
  // The length of 5 is needed: built from the bare literal, the string would end at the NUL and be
  // empty. The NUL and the four letters after it must survive both the write and the read.
  const std::string with_nul = kDocument + std::string("\0tail", 5);
  const Answer second = cmd_store_write(with_nul);
  ::umask(old_umask);
  ASSERT_TRUE(first.ok()) << first.error_text();
  ASSERT_TRUE(second.ok()) << second.error_text();
  EXPECT_TRUE(second.json().is_null());

  EXPECT_EQ(slurp(data_file()), with_nul);
  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_EQ(mode_of(data_file()), 0600u);
  EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.json.tmp"));
  EXPECT_EQ(cmd_store_read().json(), with_nul);
}

TEST_F(StoreTest, WriteNarrowsATemporaryFileLeftWithWiderBits) {
  // The mode given to open counts only when the file is created. A leftover temporary file keeps
  // its 0644, and the rename would carry that over to the data file unless the store narrows it.
  put(data_dir() / "mirelo-data.json.tmp", "stale");
  ::chmod((data_dir() / "mirelo-data.json.tmp").c_str(), 0644);
  ASSERT_TRUE(cmd_store_write(kDocument).ok());
  EXPECT_EQ(mode_of(data_file()), 0600u);
  EXPECT_EQ(slurp(data_file()), kDocument);
}

TEST_F(StoreTest, FailedWritesLeaveTheDataFileAndAnswerTheirRowInTheUiLanguage) {
  struct Case {
    const char* language;
    bool fail_rename;  // else the temporary file cannot be opened
    std::string expected;
  };
  // Both failures give EISDIR, one from opening a folder for writing and one from renaming a file
  // over a folder, so the prefix alone tells which step failed.
  const std::vector<Case> cases = {
      {"en", false, "Couldn't write the data file: " + os_text(EISDIR)},
      {"zh", false, "写数据文件失败：" + os_text(EISDIR)},
      {"en", true, "Couldn't replace the data file: " + os_text(EISDIR)},
      {"zh", true, "替换数据文件失败：" + os_text(EISDIR)},
  };
  for (const auto& c : cases) {
    lang::pin_language_for_tests(c.language);
    fs::remove_all(data_dir());
    fs::path blocker;
    if (c.fail_rename) {
      // A folder (not empty) where the data file should be cannot be renamed over.
      blocker = data_file();
      put(blocker / "keep", "x");
    } else {
      put(data_file(), kDocument);
      blocker = data_dir() / "mirelo-data.json.tmp";
      // A folder at the temporary file's path stops the write at its first step, before the
      // existing data file is touched.
      fs::create_directories(blocker);
    }
    const Answer answer = cmd_store_write("new content");
    ASSERT_FALSE(answer.ok()) << c.language << (c.fail_rename ? " rename" : " open");
    EXPECT_EQ(answer.error_text(), c.expected);
    // In the rename case the data file's path is itself the blocking folder, so there is no
    // document to compare.
    if (!c.fail_rename) {
      EXPECT_EQ(slurp(data_file()), kDocument);
    }
  }
}

TEST_F(StoreTest, ReadFailsOnAFileThatIsNotUtf8OrNotReadable) {
  struct Case {
    const char* language;
    bool is_folder;
    std::string expected;
  };
  // Malformed text is reported as EILSEQ. A folder keeps the system's EISDIR text, unlike a FIFO
  // or a device, which are answered with "it isn't a regular file".
  const std::vector<Case> cases = {
      {"en", false, "Couldn't read the data file: " + os_text(EILSEQ)},
      {"zh", false, "读取数据文件失败：" + os_text(EILSEQ)},
      {"en", true, "Couldn't read the data file: " + os_text(EISDIR)},
  };
  for (const auto& c : cases) {
    lang::pin_language_for_tests(c.language);
    fs::remove_all(data_dir());
    if (c.is_folder) {
      fs::create_directories(data_file());
    } else {
      // E4 opens a three-byte sequence and B8 is its second byte, but a quote follows where the
      // third should be, so the text is cut in the middle of a character.
      put(data_file(), "{\"title\":\"\xE4\xB8\"}");
    }
    const Answer answer = cmd_store_read();
    ASSERT_FALSE(answer.ok()) << c.expected;
    EXPECT_EQ(answer.error_text(), c.expected);
  }
}

TEST_F(StoreTest, EveryCommandAnswersTheDataFolderError) {
  lang::pin_language_for_tests("en");
  // A regular file where a parent folder is needed makes creating the data folder fail with
  // ENOTDIR.
  put(root_ / "share", "a file where the XDG data folder should be");
  const std::string expected = "Couldn't create the data folder: " + os_text(ENOTDIR);
  // All five commands run, in this order, while the list is built and before the loop checks the
  // first answer, so they all answer in English.
  for (const Answer& answer : {cmd_data_path(), cmd_store_read(), cmd_store_write(kDocument),
                               cmd_store_save_aside("tag"), cmd_open_data_folder()}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), expected);
  }
  lang::pin_language_for_tests("zh");
  EXPECT_EQ(cmd_store_read().error_text(), "创建数据目录失败：" + os_text(ENOTDIR));
}

TEST_F(StoreTest, AsideCopiesStayInsideTheDataFolder) {
  ASSERT_TRUE(cmd_store_write(kDocument).ok());
  struct Case {
    std::string tag;
    std::string file;
  };
  // Filtering drops characters rather than replacing them: "a/b:c.d 中 e" loses the slash, colon,
  // dot, both spaces and the three bytes of 中, leaving "abcde". A tag with nothing left is still
  // accepted and gives "mirelo-data..json". The last tag is 5 bytes long with a NUL inside, and
  // what comes after the NUL still counts, hence "xy".
  const std::vector<Case> cases = {
      {"before-import-2026-03-01T08-30-00-000Z", "mirelo-data.before-import-2026-03-01T08-30-00-000Z.json"},
      {"a/b:c.d 中 e", "mirelo-data.abcde.json"},
      {"../../../etc/passwd", "mirelo-data.etcpasswd.json"},
      {"./..//中文", "mirelo-data..json"},
      {std::string("x\0/y\n", 5), "mirelo-data.xy.json"},
  };
  for (const auto& c : cases) {
    const Answer answer = cmd_store_save_aside(c.tag);
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    const fs::path copy = data_dir() / c.file;
    EXPECT_EQ(answer.json(), copy.string());
    EXPECT_EQ(slurp(copy), kDocument);
    EXPECT_EQ(mode_of(copy), 0600u);
  }
  EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.json.tmp"));
}

TEST(AsideTag, KeepsOnlyAsciiLettersDigitsAndHyphenWhateverTheBytes) {
  // The counter is an int because a byte-sized one could not reach 256 and the loop would not end.
  // Of the 256 values, 26 + 26 + 10 + 1 = 63 are kept and 193 are dropped, among them each byte
  // from 128 up, whatever the sign of char.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    EXPECT_EQ(aside_tag(std::string(3, c)), kept ? std::string(3, c) : std::string()) << "byte " << b;
  }
}

TEST_F(StoreTest, SavingAsideTwiceWithOneTagKeepsTheNewestCopy) {
  ASSERT_TRUE(cmd_store_write("first").ok());
  ASSERT_TRUE(cmd_store_save_aside("same").ok());
  ASSERT_TRUE(cmd_store_write("second").ok());
  // The second copy takes the first one's name, so it has to overwrite it rather than fail or keep
  // "first".
  const Answer answer = cmd_store_save_aside("same");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(slurp(data_dir() / "mirelo-data.same.json"), "second");
}

// The import that asks for this copy goes ahead when the answer is null, so a data file that
// exists but cannot be copied must be an error, never "no file".
TEST_F(StoreTest, AsideOfADataFileThatCannotBeReadOrCopiedIsAnError) {
  struct Case {
    const char* language;
    bool link_loop;  // its metadata cannot be read; else it is a folder, which cannot be copied
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"en", true, "Couldn't save a copy of the current data: " + os_text(ELOOP)},
      {"zh", true, "另存当前数据失败：" + os_text(ELOOP)},
      {"en", false, "Couldn't save a copy of the current data: " + os_text(EISDIR)},
      {"zh", false, "另存当前数据失败：" + os_text(EISDIR)},
  };
  for (const auto& c : cases) {
    lang::pin_language_for_tests(c.language);
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    if (c.link_loop) {
      // A link to itself cannot be resolved, so even asking for the file's status fails with
      // ELOOP. That must not be mistaken for a missing file.
      fs::create_symlink(data_file(), data_file());
    } else {
      fs::create_directories(data_file());
    }
    const Answer answer = cmd_store_save_aside("before-import");
    ASSERT_FALSE(answer.ok()) << c.expected;
    EXPECT_EQ(answer.error_text(), c.expected);
    EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.before-import.json"));
  }
}

TEST_F(StoreTest, OnlyARegularFileOfBoundedSizeIsReadOrSetAside) {
  for (const Unreadable& c : unreadables()) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.language);
    lang::pin_language_for_tests(c.language);
    fs::remove_all(data_dir());
    c.make(data_file());
    const bool en = std::string(c.language) == "en";
    // For the oversize file the two calls differ: reading says 64 MB, from read_reason, and
    // setting aside says 512 MB, from reason. A call that hangs comes back as nullopt, which
    // equals no expected text.
    EXPECT_EQ(answer_within([] { return error_of(cmd_store_read()); }),
              (en ? "Couldn't read the data file: " : "读取数据文件失败：") +
                  (c.read_reason.empty() ? c.reason : c.read_reason));
    EXPECT_EQ(answer_within([] { return error_of(cmd_store_save_aside("before-import")); }),
              (en ? "Couldn't save a copy of the current data: " : "另存当前数据失败：") + c.reason);
    EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.before-import.json"));
  }
}

// A data file kept elsewhere (a synced folder) through a link stays there: the link is kept and
// the file it leads to is replaced, privately and atomically, through a temporary file beside it.
TEST_F(StoreTest, WritesThroughLinksToTheDataFileAndKeepsThem) {
  const fs::path synced = root_ / "synced";
  const fs::path kept = synced / "mirelo.json";
  put(kept, "old");
  ::chmod(kept.c_str(), 0644);
  fs::create_directories(data_dir());
  // Two links in a row, data file to hop to synced/mirelo.json. Following only the first would
  // replace hop with a plain file and leave the synced document old.
  fs::create_symlink(root_ / "hop", data_file());
  fs::create_symlink(kept, root_ / "hop");

  const Answer write = cmd_store_write(kDocument);
  ASSERT_TRUE(write.ok()) << write.error_text();
  EXPECT_TRUE(fs::is_symlink(data_file()));
  EXPECT_TRUE(fs::is_symlink(root_ / "hop"));
  EXPECT_EQ(slurp(kept), kDocument);
  EXPECT_EQ(mode_of(kept), 0600u);
  std::vector<fs::path> in_synced;
  for (const auto& entry : fs::directory_iterator(synced)) in_synced.push_back(entry.path());
  // The temporary file is made beside the target, so the synced folder is the place to look for a
  // leftover.
  EXPECT_EQ(in_synced, std::vector<fs::path>{kept});
  EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.json.tmp"));

  EXPECT_EQ(cmd_store_read().json(), kDocument);
  const Answer aside = cmd_store_save_aside("copy");
  ASSERT_TRUE(aside.ok()) << aside.error_text();
  // The copy must be a file of its own. A copied link would lead to the live document and change
  // with the next write.
  EXPECT_FALSE(fs::is_symlink(data_dir() / "mirelo-data.copy.json"));
  EXPECT_EQ(slurp(data_dir() / "mirelo-data.copy.json"), kDocument);
}

TEST_F(StoreTest, ALinkThatLeadsToNoFileIsReplacedAndOneToSomethingElseIsRefused) {
  lang::pin_language_for_tests("en");
  struct Case {
    const char* kind;
    std::function<void()> make;
    std::string error;  // empty: the write succeeds and a plain file takes the link's place
  };
  // The lambdas below hold this path by reference, so it has to be declared before them and
  // outlive them.
  const fs::path elsewhere = root_ / "elsewhere";
  const std::vector<Case> cases = {
      {"dangling link", [&] { fs::create_symlink(elsewhere / "missing.json", data_file()); }, ""},
      {"link to a FIFO",
       [&] {
         make_fifo(elsewhere / "fifo");
         fs::create_symlink(elsewhere / "fifo", data_file());
       },
       "Couldn't write the data file: it isn't a regular file"},
      {"link to a folder",
       [&] {
         fs::create_directories(elsewhere / "folder");
         fs::create_symlink(elsewhere / "folder", data_file());
       },
       "Couldn't write the data file: it isn't a regular file"},
      {"link loop", [&] { fs::create_symlink(data_file(), data_file()); },
       "Couldn't write the data file: " + os_text(ELOOP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(data_dir());
    fs::remove_all(elsewhere);
    fs::create_directories(data_dir());
    fs::create_directories(elsewhere);
    c.make();
    // The write happens in the child, but on the same file system, so the parent can inspect the
    // result afterwards.
    const auto answer = answer_within([] { return error_of(cmd_store_write(kDocument)); });
    if (c.error.empty()) {
      EXPECT_EQ(answer, "(no error)");
      EXPECT_FALSE(fs::is_symlink(data_file()));
      EXPECT_EQ(slurp(data_file()), kDocument);
      // The dangling link is replaced where it stands. Its target is not created.
      EXPECT_FALSE(fs::exists(elsewhere / "missing.json"));
    } else {
      EXPECT_EQ(answer, c.error);
      // A refused write must leave the link in place, not just answer an error.
      EXPECT_TRUE(fs::is_symlink(data_file()));
    }
  }
}

class MigrationTest : public DataFolderTest {
 protected:
  // Returns all that the migration printed on stderr. An empty string means it stayed silent,
  // which is how the tests recognise that it had nothing to do or left things alone.
  std::string migrate() {
    ::testing::internal::CaptureStderr();
    migrate_legacy_data();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(MigrationTest, CopiesTheLegacyFileOnceIntoAnEmptyPlace) {
  put(legacy_file(), kDocument);
  ::chmod(legacy_file().c_str(), 0644);
  EXPECT_EQ(migrate(),
            "[data] 已从旧目录迁移数据：" + legacy_file().string() + " → " + data_file().string() + "\n");
  EXPECT_EQ(slurp(data_file()), kDocument);
  EXPECT_EQ(mode_of(data_file()), 0600u);
  EXPECT_EQ(slurp(legacy_file()), kDocument);
  EXPECT_FALSE(fs::exists(data_dir() / "mirelo-data.json.tmp"));
  // The data file exists by now, so a second run neither copies nor reports again.
  EXPECT_EQ(migrate(), "");
}

TEST_F(MigrationTest, LeavesACurrentDataFileAndAMissingLegacyFileAlone) {
  EXPECT_EQ(migrate(), "");
  EXPECT_FALSE(fs::exists(data_file()));

  // With both files present the current one wins, even though the contents differ.
  put(legacy_file(), "legacy");
  put(data_file(), kDocument);
  EXPECT_EQ(migrate(), "");
  EXPECT_EQ(slurp(data_file()), kDocument);
}

// A process killed at any moment of a write leaves the last complete document or the one before
// it, never a mix; and the file never goes back to an older one than a finished write left.
// MIRELO_KILL_ROUNDS sets how many kills (a kill waits for the flush under way, so each round
// costs about one flush).
TEST_F(DataFolderTest, AWriterKilledAtAnyMomentLeavesAWholeDocument) {
  const char* asked = std::getenv("MIRELO_KILL_ROUNDS");
  const long rounds = asked != nullptr ? std::strtol(asked, nullptr, 10) : 30;
  // 64 KiB of padding gives a write enough length for a partial one to show.
  const std::string pad(std::size_t{64} * 1024, 'x');
  // The text depends on n alone, so the parent can rebuild the exact bytes from the number it
  // finds in the file.
  const auto document = [&pad](long n) {
    return R"({"n":)" + std::to_string(n) + R"(,"pad":")" + pad + "\"}";
  };
  std::uint32_t seed = 12345;
  long seen = -1;
  for (long round = 0; round < rounds; ++round) {
    // Numbering goes on after the last document seen, so a larger number always means a later
    // write.
    const long from = seen + 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not leave this loop, or it would go on into the parent's half of the test.
      // It ends by the kill, or with code 2 when a write fails.
      for (long n = from;; ++n) {
        if (!cmd_store_write(document(n)).ok()) ::_exit(2);
      }
    }
    // On a loaded machine a writer may be killed in every round before its first write is done;
    // the first round lets two writes finish, so the rounds after it always kill a writer that
    // replaces an existing file.
    if (round == 0) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < limit) {
        if (fs::exists(data_file())) {
          const Json first = Json::parse(slurp(data_file()), nullptr, false);
          // Document 0 comes first, so n >= 1 shows that two writes are done. The parse is told
          // not to throw and gives a discarded value for broken text.
          if (!first.is_discarded() && first.value("n", 0L) >= 1) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // A fixed seed gives the same delays on each run, and the unsigned product wraps modulo 2^32.
    // The first round yields 87,628,868, which leaves 8,868 modulo 20,000, so the kill comes after
    // 9,368 microseconds. The range is 500 to 20,499.
    seed = seed * 1664525U + 1013904223U;
    std::this_thread::sleep_for(std::chrono::microseconds(500 + seed % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Ending by a signal shows the writer was still at work when killed. An exit with code 2 would
    // mean that a write had failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;
    // No file is acceptable only as long as none has been seen.
    if (!fs::exists(data_file())) {
      ASSERT_EQ(seen, -1) << "the data file vanished in round " << round;
      continue;
    }
    const std::string text = slurp(data_file());
    const Json parsed = Json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "a torn file of " << text.size() << " bytes in round " << round;
    // Parsing alone would accept a well-formed mix with the wrong padding, so the whole text is
    // compared.
    ASSERT_EQ(text, document(parsed["n"].get<long>())) << "round " << round;
    // Equal is allowed: with 7 seen, the next writer starts at 8, and if it is killed before
    // finishing, 7 is still there.
    ASSERT_GE(parsed["n"].get<long>(), seen) << "an older document came back in round " << round;
    seen = parsed["n"].get<long>();
  }
  EXPECT_GT(seen, 0);
}

TEST_F(MigrationTest, LeavesADataFileItCannotInspectAlone) {
  put(legacy_file(), "legacy");
  fs::create_directories(data_dir());
  // The status of a self-link cannot be read, so whether data exists is unknown. The migration
  // must then neither write nor replace the link, and it says nothing.
  fs::create_symlink(data_file(), data_file());
  EXPECT_EQ(migrate(), "");
  EXPECT_TRUE(fs::is_symlink(data_file()));
}

TEST_F(MigrationTest, ALegacyFileThatMustNotBeReadIsLeftAlone) {
  for (const Unreadable& c : unreadables()) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.language);
    lang::pin_language_for_tests(c.language);
    // Clears the parent of both folders, so neither the planted legacy file nor a migrated one
    // carries over to the next row.
    fs::remove_all(root_ / "share");
    c.make(legacy_file());
    // The prefix is the same in both languages. Only the reason follows the pinned one. The
    // capture of stderr starts and ends inside the child, which hands the text back.
    EXPECT_EQ(answer_within([this] { return migrate(); }), "[data] 迁移旧数据失败：" + c.reason + "\n");
    EXPECT_FALSE(fs::exists(data_file()));
  }
}

TEST_F(MigrationTest, AFailedCopyLeavesNoPartialDataFile) {
  // The legacy path exists but is a folder, so the migration goes ahead, fails with EISDIR and
  // must leave nothing at the data file's place.
  fs::create_directories(legacy_file());
  EXPECT_EQ(migrate(), "[data] 迁移旧数据失败：" + os_text(EISDIR) + "\n");
  EXPECT_FALSE(fs::exists(data_file()));
}

}  // namespace
}  // namespace mirelo::store
