#include "platform/framework/main_thread_replies.h"

#include <utility>

namespace mirelo::framework {

std::shared_ptr<MainThreadReplies> MainThreadReplies::create(PostToMain post) {
  return std::shared_ptr<MainThreadReplies>(new MainThreadReplies(std::move(post)));
}

ReplyFn MainThreadReplies::hold(Deliver deliver) {
  const std::uint64_t id = next_id_++;
  held_.emplace(id, std::move(deliver));
  // Only a weak reference travels: the pool thread that drops the last copy of this function
  // never releases anything of the main thread's.
  return [weak = weak_from_this(), post = post_, id](const Response& response) {
    post([weak, id, text = encode_reply(response)] {
      if (auto self = weak.lock()) self->deliver(id, text);
    });
  };
}

void MainThreadReplies::deliver(std::uint64_t id, const std::string& text) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  Deliver fn = std::move(it->second);
  held_.erase(it);
  fn(text);
}

}  // namespace mirelo::framework
