#pragma once
// Replies whose delivery needs objects that belong to the main thread (the page's script
// context, WebKit's reply handle). Those objects are reference-counted by libraries that are not
// safe to release from another thread, so they stay here, on the main thread, from the message
// to the answer; the reply function that travels to the pool carries only an id and plain data,
// and may be called, copied and dropped on any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/framework/commands.h"

namespace mirelo::framework {

class MainThreadReplies : public std::enable_shared_from_this<MainThreadReplies> {
 public:
  // Runs a closure on the main thread (from any thread).
  using PostToMain = std::function<void(std::function<void()>)>;
  // Receives the encoded reply text on the main thread.
  using Deliver = std::function<void(const std::string& reply_text)>;
  // Receives the bulk lane's reply on the main thread.
  using DeliverBulk = std::function<void(BulkReply reply)>;

  static std::shared_ptr<MainThreadReplies> create(PostToMain post);
  MainThreadReplies(const MainThreadReplies&) = delete;
  MainThreadReplies& operator=(const MainThreadReplies&) = delete;

  // Main thread: keeps `deliver` and answers the reply function for it. The reply is encoded on
  // the calling thread; delivery and the release of `deliver` happen on the main thread. Once
  // this object is gone, a late reply is dropped.
  ReplyFn hold(Deliver deliver);
  // The same for a call of the bulk lane: its large texts are moved, never encoded as JSON.
  ReplyFn hold_bulk(DeliverBulk deliver);

  // Main thread: how many replies are still waiting.
  std::size_t waiting() const { return held_.size(); }

 private:
  explicit MainThreadReplies(PostToMain post) : post_(std::move(post)) {}
  using Encoded = std::variant<std::string, BulkReply>;
  void deliver(std::uint64_t id, Encoded encoded);

  PostToMain post_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::variant<Deliver, DeliverBulk>> held_;
};

}  // namespace mirelo::framework
