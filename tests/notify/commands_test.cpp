// The host's notification commands and action queue, against fake bridge functions.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "lang.h"
#include "notif.h"

namespace mirelo::notif {
namespace {

// Allocates with malloc, which suits the std::free that takers of the bridge's texts use.
char* dup(const char* text) { return strdup(text); }

// The last argument a fake bridge function received, and the answer it gives.
std::string received;
std::string answer;
char* answering(const char* argument) {
  received = argument;
  return dup(answer.c_str());
}
// For bridge functions without an argument; `received` keeps whatever an earlier call left in it.
char* answering_no_arg() { return dup(answer.c_str()); }
// Answers "null", which the cancel functions read as success, so a test can look at the argument
// alone.
char* receiving(const char* argument) {
  received = argument;
  return dup("null");
}

// The application as the action hook sees it; emit() drains, to show the action is already queued.
class FakeApp final : public AppHandle {
 public:
  // Throws before anything is logged, so a failed attempt leaves no entry in the log.
  void show_main(const std::string& activation_token) override {
    if (window_fails) throw std::runtime_error("no window");
    std::lock_guard lock(mutex_);
    log_.push_back(activation_token.empty() ? "show_main" : "show_main " + activation_token);
  }
  // Drains before taking the lock, so the code under test is not called with mutex_ held. With
  // draining off, the entry ends in "with null". A failing page throws before the drain and leaves
  // the queue as it was.
  void emit(const std::string& event, const Json& payload) override {
    if (page_fails) throw std::runtime_error("no page");
    Json drained = drain_on_emit ? drain_actions() : Json();
    std::lock_guard lock(mutex_);
    log_.push_back("emit " + event + " " + payload.dump() + " with " + drained.dump());
  }
  std::atomic<bool> drain_on_emit{true};
  std::atomic<bool> window_fails{false};
  std::atomic<bool> page_fails{false};

  // Empties the log as it reads it. The application is shared between tests, so several of them
  // call this first to discard earlier entries.
  std::vector<std::string> take_log() {
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
};

mrl_notif_action_callback registered = nullptr;
// Keeps the callback so that a test can check which function was registered. The false it returns
// is what app() expects init to hand back.
bool fake_bridge_init(mrl_notif_action_callback callback) {
  registered = callback;
  return false;
}

// One application for the whole process: the hook is installed by the first init only.
std::shared_ptr<FakeApp> app() {
  // The second init passes a different application. Were the hook to move to it, the log of the
  // one returned here would stay empty and the action tests would fail.
  static const auto kShared = [] {
    auto a = std::make_shared<FakeApp>();
    EXPECT_FALSE(init(a, &fake_bridge_init));
    EXPECT_FALSE(init(std::make_shared<FakeApp>(), &fake_bridge_init));
    return a;
  }();
  return kShared;
}

TEST(NotifRequests, AreWrittenInTheBridgeKeyOrderWithDefaults) {
  // The first entry has its keys reversed and one extra, to show that output order does not follow
  // input order and unknown keys are dropped. The second leaves out sound and actions, the third
  // sets them to null; both must come out as null and true. Whole numbers for fireAt become
  // floating point, so 5 is written as 5.0.
  const Json list = Json::parse(R"([
    {"actions": false, "sound": "mirelo_knock.caf", "timeSensitive": true, "fireAt": 1700000000123,
     "body": "b", "title": "t", "occId": "o", "id": "mrl.o.1700000000123.0", "extra": 1},
    {"id": "i", "occId": "o", "title": "t", "body": "b", "fireAt": 5.5, "timeSensitive": false},
    {"id": "i", "occId": "o", "title": "t", "body": "b", "fireAt": 5, "timeSensitive": false, "sound": null,
     "actions": null}])");
  Json requests;
  std::string error;
  ASSERT_TRUE(read_requests(list, requests, error)) << error;
  EXPECT_EQ(
      requests.dump(),
      R"([{"id":"mrl.o.1700000000123.0","occId":"o","title":"t","body":"b","fireAt":1700000000123.0,)"
      R"("timeSensitive":true,"sound":"mirelo_knock.caf","actions":false},)"
      R"({"id":"i","occId":"o","title":"t","body":"b","fireAt":5.5,"timeSensitive":false,"sound":null,"actions":true},)"
      R"({"id":"i","occId":"o","title":"t","body":"b","fireAt":5.0,"timeSensitive":false,"sound":null,"actions":true}])");
}

TEST(NotifRequests, AnIncompleteRequestRefusesTheWholeList) {
  const Json good =
      Json::parse(R"({"id":"i","occId":"o","title":"t","body":"b","fireAt":1,"timeSensitive":true})");
  // The complete request comes first in the list, so accepting the valid part and skipping the
  // rest would fail here.
  for (const char* key : {"id", "occId", "title", "body", "fireAt", "timeSensitive"}) {
    Json bad = good;
    bad.erase(key);
    EXPECT_FALSE(cmd_notif_schedule(Json::array({good, bad})).ok()) << key;
  }
  // Types are not converted: the string "1" is no fireAt, and the number 1 is no timeSensitive.
  // Null is accepted for sound and actions in the test above, but not for id.
  for (const auto& [key, value] : {std::pair<const char*, Json>{"fireAt", "1"},
                                   {"timeSensitive", 1},
                                   {"sound", 3},
                                   {"actions", "yes"},
                                   {"id", nullptr}}) {
    Json bad = good;
    bad[key] = value;
    EXPECT_FALSE(cmd_notif_schedule(Json::array({bad})).ok()) << key;
  }
  EXPECT_FALSE(cmd_notif_schedule(Json::array({1})).ok());
}

TEST(Schedule, ReadsTheBridgeReport) {
  lang::pin_language_for_tests("en");
  struct Case {
    const char* report;
    std::vector<std::string> warnings;
  };
  // Entries of errors that are not strings are skipped, so the 3 and the null vanish while "mrl.a:
  // refused" stays. If errors is not a list, or the answer is not such an object, the whole raw
  // text becomes a single warning.
  const std::vector<Case> cases = {
      {R"({"errors":[]})", {}},
      {R"({"errors":["mrl.a: refused", 3, null]})", {"mrl.a: refused"}},
      {R"({"errors":"mrl.a"})", {R"(Unreadable native response: {"errors":"mrl.a"})"}},
      {"null", {"Unreadable native response: null"}},
      {"{", {"Unreadable native response: {"}},
  };
  for (const auto& c : cases) {
    answer = c.report;
    EXPECT_EQ(schedule(Json::array(), &answering), c.warnings) << c.report;
    EXPECT_EQ(received, "[]");
  }
  lang::pin_language_for_tests("zh");
  answer = "oops";
  EXPECT_EQ(schedule(Json::array(), &answering), std::vector<std::string>{"原生返回无法解析：oops"});
  // Releases the pinned language, which is process-wide state that later tests would otherwise
  // inherit.
  lang::pin_language_for_tests(std::nullopt);
}

TEST(BridgeAnswers, UnreadableOnesBecomeTheSafeDefaults) {
  struct Case {
    const char* text;
    Json status;
    std::vector<std::string> pending;
  };
  // status and request pass on whatever parses and turn the rest into null. pending is stricter: a
  // single entry that is not a string empties the whole list, so ["a",1] gives [] and not ["a"].
  const std::vector<Case> cases = {
      {R"({"bundled":false,"status":"unavailable"})",
       Json::parse(R"({"bundled":false,"status":"unavailable"})"),
       {}},
      {R"(["mrl.a.1.0","x"])", Json::parse(R"(["mrl.a.1.0","x"])"), {"mrl.a.1.0", "x"}},
      {"null", nullptr, {}},
      {R"(["a",1])", Json::parse(R"(["a",1])"), {}},
      {"not json", nullptr, {}},
      {"", nullptr, {}},
  };
  for (const auto& c : cases) {
    answer = c.text;
    EXPECT_EQ(status(&answering_no_arg), c.status) << c.text;
    EXPECT_EQ(request(&answering_no_arg), c.status) << c.text;
    EXPECT_EQ(pending(&answering_no_arg).json(), Json(c.pending)) << c.text;
  }
}

TEST(BridgeAnswers, AHolderThatDidNotAnswerFailsTheCommandWithTheBridgesText) {
  lang::pin_language_for_tests("en");
  const std::string silent = "The reminder service isn’t responding";
  struct Case {
    const char* text;
    bool ok;
    std::string error;  // when not ok
  };
  // What a removal answers, read the same way for both removals.
  const std::vector<Case> removals = {
      {"null", true, ""},
      {R"({"error":"The reminder service isn’t responding"})", false, silent},
      {"[]", false, "Unreadable native response: []"},
      {"", false, "Unreadable native response: "},
  };
  for (const auto& c : removals) {
    answer = c.text;
    // Both removals must read the same answer alike. Only "null" counts as success; even an empty
    // list is reported as unreadable, with the raw text appended.
    for (const Answer& a : {cancel({"mrl.a.1.0"}, &answering), cancel_occ({"a"}, &answering)}) {
      EXPECT_EQ(a.ok(), c.ok) << c.text;
      EXPECT_EQ(a.error_text(), c.error) << c.text;
      EXPECT_TRUE(!c.ok || a.json().is_null()) << c.text;
    }
  }
  // Here error is the object's sole member, and both readers fail with its text. The answer after
  // it carries bundled and status as well, and passes.
  answer = R"({"error":"The reminder service isn’t responding"})";
  EXPECT_EQ(cmd_notif_status(&answering_no_arg).error_text(), silent);
  EXPECT_EQ(pending(&answering_no_arg).error_text(), silent);
  // A status or a list that merely mentions an error is an answer like any other.
  answer = R"({"bundled":true,"status":"authorized","error":"x"})";
  EXPECT_TRUE(cmd_notif_status(&answering_no_arg).ok());
  lang::pin_language_for_tests(std::nullopt);
}

TEST(Cancel, HandsTheIdsOverAsAJsonList) {
  // The quote and the line break must arrive escaped, which shows that the list is serialised as
  // JSON and not joined by hand. An empty list is still handed over, as "[]".
  cancel({"mrl.a.1.0", "say \"hi\"\n"}, &receiving);
  EXPECT_EQ(received, R"(["mrl.a.1.0","say \"hi\"\n"])");
  cancel_occ({}, &receiving);
  EXPECT_EQ(received, "[]");
  // One id that is not a string refuses the command, and so does an argument that is not a list.
  EXPECT_FALSE(cmd_notif_cancel(Json::array({"a", 1})).ok());
  EXPECT_FALSE(cmd_notif_cancel_occ(Json::object()).ok());
}

TEST(Actions, AreQueuedBeforeTheEventAndDrainedOnce) {
  // The first call to app() installs the hook, so it has to come before any on_action.
  auto a = app();
  ASSERT_EQ(registered, &on_action);
  a->take_log();

  on_action(R"({"action":"complete","occId":"o1","notifId":"mrl.o1.1.0"})");
  on_action(R"({"action":"open","occId":"o2","notifId":"mrl.o2.1.0"})");

  // Each emit entry shows what a drain found at that moment: the action was already queued, and
  // the second list holds only o2 because the first drain took o1. Only "open" raises the window,
  // and it does so before the page is told.
  EXPECT_EQ(a->take_log(),
            (std::vector<std::string>{
                R"(emit notif-action null with [{"action":"complete","occId":"o1","notifId":"mrl.o1.1.0"}])",
                "show_main",
                R"(emit notif-action null with [{"action":"open","occId":"o2","notifId":"mrl.o2.1.0"}])"}));
}

TEST(Actions, TwoBeforeADrainComeOutOldestFirst) {
  auto a = app();
  // Stops the fake from draining during emit, so that both actions are still queued for the
  // explicit drain below.
  a->drain_on_emit = false;
  on_action(R"({"action":"snooze15","occId":"o1","notifId":"n1"})");
  on_action(R"({"action":"dismiss","occId":"","notifId":"n2"})");
  // A null action is ignored: the drain returns two actions and the log holds two entries.
  on_action(nullptr);

  EXPECT_EQ(
      cmd_notif_drain_actions().json().dump(),
      R"([{"action":"snooze15","occId":"o1","notifId":"n1"},{"action":"dismiss","occId":"","notifId":"n2"}])");
  EXPECT_EQ(cmd_notif_drain_actions().json(), Json::array());
  EXPECT_EQ(a->take_log().size(), 2U);
  // Put back because later tests share this application and expect emit to drain.
  a->drain_on_emit = true;
}

TEST(Actions, AWindowOrPageThatFailsIsSurvived) {
  auto a = app();
  a->take_log();
  // Written compactly in the order action, occId, notifId, so the dumped queue can be compared
  // with this very text.
  const char* open = R"({"action":"open","occId":"o","notifId":"n"})";
  testing::internal::CaptureStderr();

  // A window that cannot be shown still lets the page hear of the action.
  a->window_fails = true;
  EXPECT_NO_THROW(on_action(open));
  a->window_fails = false;
  // There is no "show_main" entry because the fake throws before logging. The emit entry proves
  // that the action was queued and the page told all the same.
  EXPECT_EQ(a->take_log(),
            (std::vector<std::string>{std::string("emit notif-action null with [") + open + "]"}));

  // A page that cannot be told finds the action at its next drain.
  a->page_fails = true;
  EXPECT_NO_THROW(on_action(open));
  a->page_fails = false;
  testing::internal::GetCapturedStderr();
  // The fake threw before its own drain, so the action is still in the queue.
  EXPECT_EQ(cmd_notif_drain_actions().json().dump(), std::string("[") + open + "]");
}

TEST(Actions, TheServersActivationTokenRaisesTheWindowAndStaysFromThePageAndTheLog) {
  auto a = app();
  a->take_log();
  on_action(R"({"action":"open","occId":"o","notifId":"n","activationToken":"tok-1"})");
  // A token alone does not raise the window: "complete" carries one and still produces no
  // show_main entry.
  on_action(R"({"action":"complete","occId":"o","notifId":"n","activationToken":"tok-2"})");
  EXPECT_EQ(
      a->take_log(),
      (std::vector<std::string>{
          "show_main tok-1", R"(emit notif-action null with [{"action":"open","occId":"o","notifId":"n"}])",
          R"(emit notif-action null with [{"action":"complete","occId":"o","notifId":"n"}])"}));

  testing::internal::CaptureStderr();
  // Without notifId the action is refused, which leads to the log line. The token must stay out of
  // that line even though the text being reported contains it.
  on_action(R"({"action":"open","occId":"o","activationToken":"tok-3"})");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("[notif] 回调 JSON 解析失败：", 0), 0U) << log;
  EXPECT_EQ(log.find("tok-3"), std::string::npos) << log;
  EXPECT_TRUE(a->take_log().empty());
}

TEST(Actions, AnUnreadableActionIsLoggedAndDropped) {
  auto a = app();
  a->take_log();
  // Brackets nested 100000 deep, 200000 characters in all. A parser that recursed once per level
  // could exhaust the stack, whereas this input must be logged and dropped like the others.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& text :
       {std::string("not json"), std::string(R"({"action":"open","occId":"o"})"),
        std::string(R"({"action":1,"occId":"o","notifId":"n"})"), std::string("[]"), deep}) {
    testing::internal::CaptureStderr();
    on_action(text.c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("[notif] 回调 JSON 解析失败：", 0), 0U) << log.substr(0, 200);
    // The rejected text is logged whole, up to the line end. Failure messages show only the first
    // 200 bytes, since the nested input would flood the output.
    EXPECT_NE(log.find(" / " + text + "\n"), std::string::npos) << log.substr(0, 200);
  }
  EXPECT_TRUE(a->take_log().empty());
  EXPECT_EQ(cmd_notif_drain_actions().json(), Json::array());
}

}  // namespace
}  // namespace mirelo::notif
