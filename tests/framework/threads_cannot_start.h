#pragma once
// While alive, no new thread of this process can start: the default stack of a new thread is
// made larger than any address space, so creating one fails as it would when the system runs
// out of threads or memory. Threads already running are not touched.

#include <pthread.h>

#include <cstdint>

namespace mirelo::testing_support {

class ThreadsCannotStart {
 public:
  ThreadsCannotStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, SIZE_MAX / 4);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~ThreadsCannotStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  ThreadsCannotStart(const ThreadsCannotStart&) = delete;
  ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

 private:
  pthread_attr_t saved_{};
};

}  // namespace mirelo::testing_support
