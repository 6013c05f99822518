/*
 * Plays sounds through libcanberra on one worker thread. play_preview and play_alert only queue a
 * job and wake the worker, which runs the jobs in order against a single context that it creates
 * when the first job needs it. Only the worker touches that context, so it has no lock; jobs_ and
 * stopping_ are guarded by m_.
 */
#include "sound_player.h"

#include <canberra.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/common/log.h"

namespace mirelo::notify {
namespace {

// Sounds started under the same id are cancelled together; the alert has its own so that a later
// preview leaves it alone.
constexpr std::uint32_t kPreviewId = 1;
constexpr std::uint32_t kAlertId = 2;

struct ContextDestroy {
  void operator()(ca_context* c) const { ca_context_destroy(c); }
};

class CanberraPlayer final : public SoundPlayer {
 public:
  CanberraPlayer() : worker_([this] { run(); }) {}

  ~CanberraPlayer() override {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    cv_.notify_one();
    worker_.join();
  }

  CanberraPlayer(const CanberraPlayer&) = delete;
  CanberraPlayer& operator=(const CanberraPlayer&) = delete;

  void play_preview(const std::filesystem::path& file) override {
    // The path is captured by value, because the caller's may be gone when the worker gets to the
    // job.
    post([file](ca_context* c) {
      ca_context_cancel(c, kPreviewId);
      const int rc = ca_context_play(c, kPreviewId, CA_PROP_MEDIA_FILENAME, file.c_str(), CA_PROP_MEDIA_ROLE,
                                     "event", nullptr);
      if (rc != CA_SUCCESS) {
        platform::log_line("notif", std::string("sound preview failed: ") + ca_strerror(rc));
      }
    });
  }

  void play_alert() override {
    post([](ca_context* c) {
      ca_context_cancel(c, kPreviewId);
      // The sound theme's own notification sound, the one a reminder with the default sound
      // rings with; themes without it still have a bell.
      int rc = CA_ERROR_NOTFOUND;
      for (const char* event : {"message-new-instant", "bell"}) {
        rc = ca_context_play(c, kAlertId, CA_PROP_EVENT_ID, event, CA_PROP_MEDIA_ROLE, "event", nullptr);
        // Only a sound missing from the theme leads on to the bell; another error ends the search
        // and is logged.
        if (rc != CA_ERROR_NOTFOUND) break;
      }
      if (rc != CA_SUCCESS) {
        platform::log_line("notif", std::string("alert sound failed: ") + ca_strerror(rc));
      }
    });
  }

 private:
  using Job = std::function<void(ca_context*)>;

  void post(Job job) {
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

  void run() {
    std::unique_ptr<ca_context, ContextDestroy> context;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // An empty queue here means stopping_ is set. Jobs queued before that are still run, and
        // the destructor's join waits for them.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!context) {
        ca_context* raw = nullptr;
        // Without a context this job is dropped, and the next one tries to create it again.
        if (ca_context_create(&raw) != CA_SUCCESS) continue;
        context.reset(raw);
        ca_context_change_props(raw, CA_PROP_APPLICATION_NAME, "Mirelo", CA_PROP_APPLICATION_ID,
                                "app.mirelo.desktop", nullptr);
      }
      job(context.get());
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  // Declared last so that the mutex, the condition variable, the queue and the flag exist before
  // the thread starts to use them.
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SoundPlayer> make_canberra_player() { return std::make_unique<CanberraPlayer>(); }

}  // namespace mirelo::notify
