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
    post([weak, id, text = encode_reply(response)]() mutable {
      if (auto self = weak.lock()) self->deliver(id, std::move(text));
    });
  };
}

ReplyFn MainThreadReplies::hold_bulk(DeliverBulk deliver) {
  const std::uint64_t id = next_id_++;
  held_.emplace(id, std::move(deliver));
  return [weak = weak_from_this(), post = post_, id](Response response) {
    // Encoded on the answering thread, so a large text is never copied on the main thread.
    auto encoded = std::make_shared<BulkReply>(encode_bulk_reply(std::move(response)));
    post([weak, id, encoded] {
      if (auto self = weak.lock()) self->deliver(id, std::move(*encoded));
    });
  };
}

void MainThreadReplies::deliver(std::uint64_t id, Encoded encoded) {
  auto it = held_.find(id);
  if (it == held_.end()) return;
  std::variant<Deliver, DeliverBulk> fn = std::move(it->second);
  held_.erase(it);
  if (auto* text = std::get_if<Deliver>(&fn)) {
    if (auto* reply = std::get_if<std::string>(&encoded)) (*text)(*reply);
    return;
  }
  if (auto* reply = std::get_if<BulkReply>(&encoded)) std::get<DeliverBulk>(fn)(std::move(*reply));
}

}  // namespace mirelo::framework
