// First upload and first fetch of N records through the sync core and engine, beside the same
// documents moved with plain _bulk_docs / _changes requests (same batch and page sizes) against
// the same server in the same run; then the acknowledgement of the N received records, with the
// longest wait of a status query made meanwhile (both take the core's lock).
// Usage: sync_bench <server URL> <scratch folder> [records]
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bridge/sync_core.h"
#include "platform/cloud/couch.h"
#include "platform/cloud/http.h"

namespace fs = std::filesystem;
using mirelo::bridge::sync::Json;
using mirelo::bridge::sync::SyncCore;
using mirelo::bridge::sync::SyncItem;
namespace cloud = mirelo::cloud;

namespace {

// Measured on the steady clock, so setting the system time during a run can't distort a result.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// On Linux ru_maxrss is the process's high-water mark in KiB. It doesn't fall when memory is
// freed, so a later reading includes the peaks of earlier phases.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Three records in a row share a task: o3, o4 and o5 all get t1. The times differ by one
// millisecond per record.
std::string payload(int i) {
  return Json{{"id", "o" + std::to_string(i)},
              {"taskId", "t" + std::to_string(i / 3)},
              {"plannedAt", 1765000000000 + i},
              {"alertAt", 1765000000000 + i},
              {"state", "scheduled"},
              {"snoozeCount", 0},
              {"completedAt", nullptr},
              {"reminderCancelled", false},
              {"dateOnly", false}}
      .dump();
}

// Builds a core with its own folder and account file. Two cores with different folders but the
// same server and database act as two devices of one account.
std::unique_ptr<SyncCore> make_core(const fs::path& dir, const std::string& server, const std::string& db) {
  fs::create_directories(dir);
  const fs::path account = dir / "sync-account.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before chmod and before the core is given its path.
  std::ofstream(account) << Json{{"server", server}, {"database", db}, {"user", ""}, {"password", ""}}.dump();
  chmod(account.c_str(), 0600);
  cloud::Engine::Options options;
  options.account_file = account;
  // These settings keep the engine from transferring by itself, so the records move inside the
  // timed send_now and fetch_now calls.
  options.long_poll = std::chrono::milliseconds(0);
  options.watch_account = false;
  options.fetch_at_start = false;
  options.send_delay = std::chrono::hours(1);
  return std::make_unique<SyncCore>(dir / "MireloSync", options);
}

// One request with generous limits, five minutes and a 1 GiB answer, so that large batches and
// pages fit. The status is left to the caller.
cloud::HttpResponse call(const std::string& method, const std::string& url, std::string body = {}) {
  cloud::HttpRequest r;
  r.method = method;
  r.url = url;
  r.body = std::move(body);
  r.timeout = std::chrono::minutes(5);
  r.max_body = 1u << 30;
  return cloud::http_send(r);
}

int run(int argc, char** argv) {
  if (argc < 3) {
    static_cast<void>(std::fprintf(stderr, "usage: sync_bench <server URL> <scratch folder> [records]\n"));
    return 2;
  }
  const std::string server = argv[1];
  const fs::path scratch = argv[2];
  // std::stoi throws on text that isn't a number; main catches that and exits with 1.
  const int n = argc > 3 ? std::stoi(argv[3]) : 50000;

  std::vector<SyncItem> items;
  items.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    items.push_back(
        SyncItem{"occurrence:o" + std::to_string(i), "occurrence", payload(i), 1765000000000 + i, "dev-a"});
  }
  // Read once the items exist, so growth in the later readings comes from the transfers and not
  // from building the test data.
  const long base_kib = peak_kib();

  // Through the core and the engine.
  auto a = make_core(scratch / "a", server, "bench");
  auto b = make_core(scratch / "b", server, "bench");
  a->start("dev-a");
  b->start("dev-b");
  auto t = std::chrono::steady_clock::now();
  // Queueing is inside the timed part: the upload figure covers enqueue and send together.
  a->enqueue(items);
  // An error is printed but the run goes on, here and in the checks that follow. Figures that come
  // with a message on stderr don't describe a complete transfer.
  if (auto error = a->send_now()) static_cast<void>(std::fprintf(stderr, "send: %s\n", error->c_str()));
  const double upload = seconds_since(t);
  const long upload_kib = peak_kib();
  if (a->status().pending != 0) {
    static_cast<void>(std::fprintf(stderr, "upload left %zu pending\n", a->status().pending));
  }
  t = std::chrono::steady_clock::now();
  // Has to follow the upload by a, since b receives what a has put into the shared database.
  if (auto error = b->fetch_now()) static_cast<void>(std::fprintf(stderr, "fetch: %s\n", error->c_str()));
  const double fetch = seconds_since(t);
  const long fetch_kib = peak_kib();
  if (b->status().inbox != static_cast<std::size_t>(n)) {
    static_cast<void>(std::fprintf(stderr, "fetch gave %zu\n", b->status().inbox));
  }

  // Fetched before the timer starts, so the ack figure doesn't include copying out the inbox.
  const auto received = b->peek_inbox();
  std::atomic<bool> acking{true};
  double longest_status = 0;
  // Asks for the status about once a millisecond while the main thread acknowledges. The pause
  // leaves the lock free between queries. Only this thread writes longest_status; the main thread
  // reads it after join, so it needs no atomic.
  std::thread status([&] {
    while (acking) {
      const auto asked = std::chrono::steady_clock::now();
      (void)b->status();
      longest_status = std::max(longest_status, seconds_since(asked));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  t = std::chrono::steady_clock::now();
  b->ack_inbox(received);
  const double ack = seconds_since(t);
  // Cleared after ack is measured, so stopping and joining the thread adds nothing to that time.
  acking = false;
  status.join();
  if (b->status().inbox != 0) {
    static_cast<void>(std::fprintf(stderr, "ack left %zu in the inbox\n", b->status().inbox));
  }

  // Plain requests: the same documents, batches of 400, pages of 1000.
  call("PUT", server + "/plain");
  t = std::chrono::steady_clock::now();
  // With n = 1000 the batches start at 0, 400 and 800, and std::min cuts the last one to 200
  // documents.
  for (int i = 0; i < n; i += 400) {
    std::string body = R"({"docs":[)";
    for (int j = i; j < std::min(n, i + 400); ++j) {
      // Compared with i, not 0, because each batch starts a new array and its first document takes
      // no comma.
      if (j > i) body += ',';
      const auto& item = items[static_cast<std::size_t>(j)];
      body += Json{{"_id", item.record_name},
                   {"kind", item.kind},
                   {"payload", item.payload},
                   {"updatedAt", item.updated_at},
                   {"updatedBy", item.updated_by}}
                  .dump();
    }
    body += "]}";
    call("POST", server + "/plain/_bulk_docs", std::move(body));
  }
  const double plain_upload = seconds_since(t);
  t = std::chrono::steady_clock::now();
  std::string since = "0";
  std::size_t got = 0;
  // A page below the limit is the last one: 2500 rows come as 1000, 1000 and 500, while exactly
  // 2000 need a third, empty page. A page that can't be parsed also ends the loop, and the printed
  // row count then shows the shortfall.
  while (true) {
    std::string url = server + "/plain/_changes?include_docs=true&conflicts=true&limit=1000&since=";
    url += since;
    auto r = call("GET", url);
    auto page = cloud::read_changes_page(r.body);
    if (!page) break;
    got += page->rows.size();
    if (page->raw_rows < 1000) break;
    since = page->last_seq;
  }
  const double plain_fetch = seconds_since(t);

  static_cast<void>(std::printf("records: %d\n", n));
  // A ratio above 1 means the core took longer than the plain requests.
  static_cast<void>(std::printf("first upload: core %.2f s, plain %.2f s, ratio %.2f\n", upload, plain_upload,
                                upload / plain_upload));
  static_cast<void>(std::printf("first fetch:  core %.2f s, plain %.2f s (%zu rows), ratio %.2f\n", fetch,
                                plain_fetch, got, fetch / plain_fetch));
  static_cast<void>(
      std::printf("ack:          core %.3f s for %zu records, longest status wait meanwhile %.3f s\n", ack,
                  received.size(), longest_status));
  static_cast<void>(
      std::printf("peak memory: %ld MiB with the items built, %ld MiB after upload, %ld MiB after fetch\n",
                  base_kib / 1024, upload_kib / 1024, fetch_kib / 1024));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    static_cast<void>(std::fprintf(stderr, "sync_bench: %s\n", e.what()));
    return 1;
  }
}
