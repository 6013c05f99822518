// The host's dispatcher table driven through the framework's invoker, without a window.

#include "src/commands.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/identity.h"
#include "src/blocking.h"
#include "src/lang.h"
#include "tests/framework/threads_cannot_start.h"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

// Takes the file's bytes as they are stored, so a caller can compare them with the exact string it
// sent. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own empty data folder, so the store commands touch nothing real.
class HostCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process share the path, so it is emptied before use as well as after.
    root_ = fs::temp_directory_path() / ("mirelo-commands-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Redirects the data folder, and has to happen before a command looks it up: the tests below
    // expect the data file under root_ / kIdentifier / mirelo-data.json.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // Drops a language pinned by the test that just ran, so the next one starts from the process's
    // own language.
    lang::pin_language_for_tests(std::nullopt);
    fs::remove_all(root_);
  }

  // The answer, whichever thread gives it (the data-file commands answer from their own).
  framework::Response call(const std::string& name, const Json& args) {
    // The invoker and its table are new for each call, but both refer to the fixture's pool and
    // worker, so successive calls in one test go through the same two.
    framework::Invoker invoker(command_table(pool_, data_file_), {}, {});
    // Shared with the callback because this function may give up and return first; a late answer
    // then still finds a live promise to fill. Sharing also keeps the lambda copyable, which a
    // promise held by value would not.
    auto answered = std::make_shared<std::promise<framework::Response>>();
    std::future<framework::Response> answer = answered->get_future();
    invoker.invoke(name, args, [answered](framework::Response r) { answered->set_value(std::move(r)); });
    // The wait is bounded so that a command which never answers fails under its own name instead
    // of hanging the whole run.
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << name << " was not answered";
      return framework::Response::failure("unanswered");
    }
    return answer.get();
  }

  fs::path root_;
  // The workers outlive TearDown, which runs before members are destroyed; destruction then goes
  // in reverse order, data_file_ before pool_.
  framework::Pool pool_;
  framework::SerialWorker data_file_{"test-data"};
};

// A test build has no update address and runs from its build folder, not an installed prefix.
TEST_F(HostCommands, UpdateSupportedIsFalseWithoutUpdateSettingsWhateverItIsGiven) {
  // Run once without arguments and once with keys the command does not need: both must succeed,
  // and the false is the answer itself, not a refusal.
  for (const Json& args : {Json::object(), Json{{"channel", "beta"}, {"force", true}}}) {
    framework::Response r = call("update_supported", args);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, false);
  }
}

TEST_F(HostCommands, UiLangFollowsTheProcessLanguage) {
  // Both languages are tried, so a command that ignored the pin and answered one fixed language
  // would fail on the other.
  for (const char* language : {"en", "zh"}) {
    lang::pin_language_for_tests(language);
    EXPECT_EQ(call("ui_lang", Json::object()).value, language);
  }
}

// Covers a missing key, two values of the wrong type, and two names the table does not hold. The
// error text is compared in full because it names the command, the key and the type that was
// found.
TEST_F(HostCommands, RefusedCommandsNeverReachTheDataFile) {
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"store_write", Json::object(), "invalid args for command store_write: missing required key content"},
      {"store_write", Json{{"content", Json{{"tasks", Json::array()}}}},
       "invalid args for command store_write: invalid type for key content: expected a string, found object"},
      {"store_save_aside", Json{{"tag", 1}},
       "invalid args for command store_save_aside: invalid type for key tag: expected a string, found "
       "number"},
      {"store_delete", Json{{"content", "{}"}}, "command store_delete not found"},
      {"plugin:dialog|message", Json{{"message", "hi"}}, "command plugin:dialog|message not found"},
  };
  for (const Case& c : cases) {
    framework::Response r = call(c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error);
  }
  // SetUp left the folder empty, so a data file here could only come from one of the refused
  // calls.
  EXPECT_FALSE(fs::exists(root_ / platform::kIdentifier / "mirelo-data.json"));
}

TEST_F(HostCommands, StoreWriteThenReadRoundTripsThroughTheTable) {
  std::string content = R"({"schemaVersion":2,"tasks":[],"note":"含 NUL\u0000 的文本"})";
  ASSERT_TRUE(call("store_write", Json{{"content", content}}).ok);
  framework::Response read = call("store_read", Json::object());
  ASSERT_TRUE(read.ok);
  // The file keeps the bytes it was given; the page gets the same document in ASCII, as a text
  // (a message carries it as a JSON string).
  EXPECT_EQ(read_file(root_ / platform::kIdentifier / "mirelo-data.json"), content);
  EXPECT_EQ(read.form, framework::ValueForm::Text);
  EXPECT_TRUE(std::all_of(read.raw.begin(), read.raw.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80U; }));
  // Compared after parsing, because turning the characters into escapes changes the text but not
  // the document it stands for.
  EXPECT_EQ(Json::parse(read.raw), Json::parse(content));
  // The document travels as a string inside the reply, so its quotes are escaped once more by dump
  // rather than being spliced in as an object.
  EXPECT_EQ(framework::encode_reply(read), Json({{"ok", true}, {"value", read.raw}}).dump());

  // A document that is already ASCII comes back byte for byte, and the read also shows that the
  // second write replaced the first.
  const std::string ascii = R"({"schemaVersion":2,"tasks":[]})";
  ASSERT_TRUE(call("store_write", Json{{"content", ascii}}).ok);
  EXPECT_EQ(call("store_read", Json::object()).raw, ascii);
}

// The bulk lane hands the page's text to store_write as the body of the call: the file holds
// exactly those bytes, and the writes of a burst land in the order they were sent.
TEST_F(HostCommands, BulkWritesLandInTheOrderTheyWereSent) {
  // One invoker takes the whole burst. Unlike call(), nothing is awaited between two sends, so
  // later writes can be sent while earlier ones are still pending.
  framework::Invoker invoker(command_table(pool_, data_file_), {}, {});
  constexpr int kWrites = 40;
  std::vector<std::future<framework::Response>> answers;
  for (int i = 0; i < kWrites; ++i) {
    auto answered = std::make_shared<std::promise<framework::Response>>();
    answers.push_back(answered->get_future());
    // The first text names the command and, under "bulk", the argument that the second text fills.
    // For i = 3 that second text is {"write":3,"text":"第 3 次"}.
    invoker.handle_bulk(R"({"cmd":"store_write","args":{},"bulk":"content"})",
                        R"({"write":)" + std::to_string(i) + ",\"text\":\"第 " + std::to_string(i) + " 次\"}",
                        [answered](framework::Response r) { answered->set_value(std::move(r)); });
  }
  // Every answer is collected before the file is read; otherwise the file could still hold an
  // earlier write of the burst.
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok);
  }
  // Forty writes are numbered 0 to 39, so the file must end with number 39. A different last
  // number means a write overtook another.
  EXPECT_EQ(read_file(root_ / platform::kIdentifier / "mirelo-data.json"),
            R"({"write":39,"text":"第 39 次"})");
}

TEST(FontFamiliesCommand, AnswersThePresentNamesAndRefusesWhatNoPageSends) {
  // Names that are not present are left out rather than reported, so a list with no match still
  // succeeds, with an empty array.
  const Answer none = cmd_font_families(Json::array({"Mirelo No Such Face", "-apple-system"}));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.json(), Json::array());
  Json too_many = Json::array();
  // Builds "Face 0" to "Face 64", 65 names that would each be acceptable in form, so the refusal
  // comes from the length of the list.
  for (int i = 0; i < 65; ++i) too_many.push_back("Face " + std::to_string(i));
  // One bad list per rule: an entry that is not a string, a name of 300 characters, and too many
  // names. The failure message is cut to 40 characters because the last two are long.
  for (const Json& bad : {Json::array({1}), Json::array({std::string(300, 'x')}), too_many}) {
    EXPECT_FALSE(cmd_font_families(bad).ok()) << bad.dump().substr(0, 40);
  }
}

// An exception thrown by the work must not escape on the pool's thread: blocking turns it into an
// error answer made of a translated prefix and the exception's own what() text.
TEST(Blocking, FailuresAnswerTheBackgroundTaskErrorInTheUiLanguage) {
  struct Case {
    const char* language;
    const char* expected;
  } cases[] = {
      {"en", "Background task failed: bridge went away"},
      {"zh", "后台任务异常：bridge went away"},
  };
  framework::Pool pool;
  for (const Case& c : cases) {
    lang::pin_language_for_tests(c.language);
    // The callback holds this promise by reference, so the iteration must not end before it has
    // run; the unbounded get() below is what waits for it.
    std::promise<Answer> done;
    blocking(
        pool, []() -> Answer { throw std::runtime_error("bridge went away"); },
        [&](Answer a) { done.set_value(std::move(a)); });
    Answer got = done.get_future().get();
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.error_text(), c.expected);
  }
  lang::pin_language_for_tests(std::nullopt);
}

TEST(Blocking, WorkNotStartedWhenThePoolStopsIsAnsweredAsCancelled) {
  lang::pin_language_for_tests("en");
  framework::Pool pool;
  // Stopped before the work is handed over, so the work cannot start. Nothing waits before got is
  // checked, so the cancelled answer has to arrive before blocking returns.
  pool.shutdown();
  std::optional<Answer> got;
  blocking(
      pool, [] { return Answer::value(1); }, [&](Answer a) { got = std::move(a); });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->error_text(), "Background task failed: task was cancelled");
  lang::pin_language_for_tests(std::nullopt);
}

TEST(Blocking, WorkNoPoolThreadCanTakeIsAnsweredAsFailedAndNeverRuns) {
  lang::pin_language_for_tests("en");
  framework::Pool pool;
  bool ran = false;
  std::optional<Answer> got;
  {
    // The guard covers just the blocking call, whose work then finds no thread to run on. The
    // caller must still get an answer, and the work must not run on the calling thread instead.
    testing_support::ThreadsCannotStart no_threads;
    blocking(
        pool,
        [&] {
          ran = true;
          return Answer::value(1);
        },
        [&](Answer a) { got = std::move(a); });
  }
  // Stopped before ran and got are read, since the lambdas write to both by reference.
  pool.shutdown();
  ASSERT_TRUE(got.has_value());
  // The tail is taken from the standard library rather than spelled out, because the wording of a
  // system error depends on the platform.
  EXPECT_EQ(got->error_text(), "Background task failed: " +
                                   std::make_error_code(std::errc::resource_unavailable_try_again).message());
  EXPECT_FALSE(ran);
  lang::pin_language_for_tests(std::nullopt);
}

TEST(Blocking, AnswersTheWorksOwnValueOrError) {
  framework::Pool pool;
  // A result the work returns itself passes through unchanged. The error case shows that the
  // "Background task failed" prefix is kept for work that threw or never ran.
  for (const Answer& expected :
       {Answer::value(Json{{"ok", true}}), Answer::error("写数据文件失败：disk full")}) {
    std::promise<Answer> done;
    blocking(
        pool, [expected] { return expected; }, [&](Answer a) { done.set_value(std::move(a)); });
    Answer got = done.get_future().get();
    EXPECT_EQ(got.ok(), expected.ok());
    EXPECT_EQ(got.json(), expected.json());
    EXPECT_EQ(got.error_text(), expected.error_text());
  }
}

}  // namespace
}  // namespace mirelo
