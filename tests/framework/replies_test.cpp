// Replies that need main-thread objects: whatever the delivery holds is used and released on the
// main thread only, however the reply function travels between threads.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/main_thread_replies.h"

namespace mirelo::framework {
namespace {

// A main loop stand-in: closures posted from any thread, run when the test's own thread says so.
class FakeMainLoop {
 public:
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  void run_pending() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// Stands for a reference-counted object of the main thread: records where it was released.
struct MainThreadObject {
  explicit MainThreadObject(std::optional<std::thread::id>* where) : released_on(where) {}
  MainThreadObject(const MainThreadObject&) = delete;
  MainThreadObject& operator=(const MainThreadObject&) = delete;
  std::optional<std::thread::id>* released_on;
  ~MainThreadObject() { *released_on = std::this_thread::get_id(); }
};

struct RepliesFixture : ::testing::Test {
  FakeMainLoop loop;
  std::shared_ptr<MainThreadReplies> replies =
      MainThreadReplies::create([this](std::function<void()> fn) { loop.post(std::move(fn)); });

  // A held delivery that owns a main-thread object and records the texts it receives.
  ReplyFn hold(std::optional<std::thread::id>& released_on, std::vector<std::string>& delivered) {
    auto object = std::make_shared<MainThreadObject>(&released_on);
    return replies->hold([object, &delivered](const std::string& text) { delivered.push_back(text); });
  }
};

TEST_F(RepliesFixture, AnsweredAndDroppedOnAWorkerTheObjectsStayOnTheMainThread) {
  std::optional<std::thread::id> released_on;
  std::vector<std::string> delivered;
  ReplyFn reply = hold(released_on, delivered);
  std::thread worker([reply = std::move(reply)]() mutable {
    reply(Response::success(Json{{"n", 1}}));
    reply = nullptr;  // the worker drops the last copy of the reply function
  });
  worker.join();
  EXPECT_FALSE(released_on.has_value());
  EXPECT_TRUE(delivered.empty());

  loop.run_pending();
  EXPECT_EQ(delivered, std::vector<std::string>{R"({"ok":true,"value":{"n":1}})"});
  EXPECT_EQ(released_on, std::this_thread::get_id());
  EXPECT_EQ(replies->waiting(), 0u);
}

TEST_F(RepliesFixture, ManyWorkersEachReplyDeliveredOnce) {
  constexpr int kReplies = 200;
  std::vector<std::optional<std::thread::id>> released(kReplies);
  std::vector<std::vector<std::string>> delivered(kReplies);
  std::vector<std::thread> workers;
  workers.reserve(kReplies);
  for (int i = 0; i < kReplies; ++i) {
    workers.emplace_back([reply = hold(released[i], delivered[i]), i] {
      reply(Response::failure("task " + std::to_string(i)));
      reply(Response::failure("a second answer is ignored"));
    });
  }
  for (std::thread& worker : workers) worker.join();
  loop.run_pending();
  for (int i = 0; i < kReplies; ++i) {
    EXPECT_EQ(delivered[i],
              std::vector<std::string>{R"({"ok":false,"error":"task )" + std::to_string(i) + "\"}"});
    EXPECT_EQ(released[i], std::this_thread::get_id());
  }
}

TEST_F(RepliesFixture, ReplyDroppedUnansweredOnAWorkerReleasesNothingThere) {
  std::optional<std::thread::id> released_on;
  std::vector<std::string> delivered;
  std::thread([reply = hold(released_on, delivered)] {}).join();
  EXPECT_FALSE(released_on.has_value());
  EXPECT_EQ(replies->waiting(), 1u);
  replies.reset();  // the application goes away on the main thread
  EXPECT_EQ(released_on, std::this_thread::get_id());
}

TEST_F(RepliesFixture, AReplyArrivingAfterTheApplicationIsGoneIsDropped) {
  std::optional<std::thread::id> released_on;
  std::vector<std::string> delivered;
  ReplyFn reply = hold(released_on, delivered);
  replies.reset();
  std::thread([&reply] { reply(Response::success(nullptr)); }).join();
  loop.run_pending();
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace mirelo::framework
