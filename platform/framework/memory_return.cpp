#include "platform/framework/memory_return.h"

#include <malloc.h>

namespace mirelo::framework {

MemoryReturn::MemoryReturn(std::chrono::milliseconds pause) : pause_(pause) {
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBytes)));
}

MemoryReturn::~MemoryReturn() {
  if (source_ != 0) g_source_remove(source_);
}

void MemoryReturn::note(std::size_t bytes) {
  if (bytes < kLargeBytes) return;
  // Each new transfer starts the pause again, so a burst of them is trimmed once, after it.
  if (source_ != 0) g_source_remove(source_);
  source_ = g_timeout_add(static_cast<guint>(pause_.count()), &MemoryReturn::on_pause, this);
}

gboolean MemoryReturn::on_pause(gpointer self) {
  auto* memory = static_cast<MemoryReturn*>(self);
  memory->source_ = 0;
  // Only free pages are handed back (a few milliseconds for a heap of a few hundred megabytes);
  // nothing in use moves.
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace mirelo::framework
