#include "platform/update/cancel.h"

namespace mirelo::platform::update {

void Cancel::cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  // Under the lock: a watch cannot go away (and take what its waker points at) meanwhile.
  for (auto& [id, wake] : wakers_) wake();
}

bool Cancel::cancelled() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

Cancel::Watch::Watch(Cancel* cancel, std::function<void()> wake) : cancel_(cancel) {
  if (cancel_ == nullptr) return;
  const std::lock_guard lock(cancel_->mutex_);
  id_ = cancel_->next_++;
  cancel_->wakers_.emplace(id_, std::move(wake));
}

Cancel::Watch::~Watch() {
  if (cancel_ == nullptr) return;
  const std::lock_guard lock(cancel_->mutex_);
  cancel_->wakers_.erase(id_);
}

}  // namespace mirelo::platform::update
