#pragma once
// The crash-report client: scrubs each event, queues its envelope and posts it from a sending
// thread of its own. The queue is bounded (a full queue drops the new event) and closing never
// waits longer than it is told.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "src/telemetry/dsn.h"
#include "src/telemetry/event.h"
#include "src/telemetry/transport.h"

namespace mirelo::telemetry {

inline constexpr std::size_t kMaxQueuedReports = 30;

struct ClientOptions {
  Dsn dsn;
  EventSettings settings;
  TransportOptions transport;
  std::filesystem::path data_dir;
};

class Client {
 public:
  explicit Client(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Scrubs the event and queues it; dropped when the client is closed or the queue is full.
  void capture(Json event);

  // Stops taking events and waits at most `wait` in all: for the queue to drain or, with
  // discard_queued, only for a post in flight to be cancelled. A sending thread still stuck after
  // that is left to end on its own; it owns everything it touches.
  void close(std::chrono::milliseconds wait, bool discard_queued);

  const ClientOptions& options() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace mirelo::telemetry
