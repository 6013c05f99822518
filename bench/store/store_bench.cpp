// store_write of a realistic data file through the real command, beside a bare
// write + fsync + rename of the same bytes in the same folder, to show what the command adds.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/identity.h"
#include "src/answer.h"
#include "src/store.h"

namespace {

using mirelo::Json;
using Clock = std::chrono::steady_clock;

// Roughly what two years of daily use leaves in the data file: repeating and one-off tasks,
// their occurrence history, settings and a sync section.
std::string realistic_document(std::size_t target_bytes) {
  // Titles in both languages, so the document mixes three-byte UTF-8 characters with plain ASCII
  // as it is serialised and written.
  static const char* const kTitles[] = {
      "明天下午三点开会",         "Call mom at 5pm",          "每周一交周报",
      "Pay the electricity bill", "下班后去超市买牛奶和鸡蛋", "Dentist appointment on Friday"};
  // Looked up with (i + k) % 6. The two "completed" entries have to stay first, because
  // completedAt below is filled exactly for the remainders 0 and 1.
  static const char* const kStates[] = {"completed", "completed", "missed",
                                        "skipped",   "archived",  "scheduled"};
  const std::int64_t base = 1735689600000;  // 2025-01-01
  Json tasks = Json::array();
  Json occurrences = Json::array();
  std::size_t bytes = 0;
  // The loop is bounded by serialised size, not by a number of tasks. The size is tested only
  // before a new task, so the last task keeps its three occurrences. Separators, kv and sync are
  // not counted, which makes the document slightly larger than target_bytes.
  for (int i = 0; bytes < target_bytes; ++i) {
    const std::string id = "t-" + std::to_string(100000 + i) + "-8f3a9c2e";
    // Tasks lie seven hours apart, so task 24 is planned 168 hours, one week, after base. The cast
    // comes before the multiplication because in 32-bit int the product would overflow from i =
    // 86.
    const std::int64_t planned = base + static_cast<std::int64_t>(i) * 3600000 * 7;
    // The optional fields follow remainders of i with different divisors, which varies the
    // combinations without random numbers: task 34 has a list (34 % 2 == 0) and is deleted (34 %
    // 17 == 0). Each run therefore measures the same document.
    Json task = {{"id", id},
                 {"title", kTitles[i % 6]},
                 {"rawInput", std::string(kTitles[i % 6]) + " #工作"},
                 {"plannedAt", planned},
                 {"recurrence", i % 3 == 0 ? Json{{"freq", "weekly"}, {"weekday", i % 7}} : Json(nullptr)},
                 {"alertMode", i % 4 == 0 ? "strong" : "gentle"},
                 {"createdAt", planned - 86400000},
                 {"deletedAt", i % 17 == 0 ? Json(planned + 1000) : Json(nullptr)},
                 {"list", i % 2 == 0 ? Json("工作") : Json(nullptr)},
                 {"listAt", i % 2 == 0 ? planned : 0},
                 {"durationMin", i % 5 == 0 ? Json(30) : Json(nullptr)},
                 {"place", i % 7 == 0 ? Json("会议室 A") : Json(nullptr)},
                 {"leadMin", i % 3 == 0 ? 10 : 0}};
    // Measured before the move below, which leaves task without its content.
    bytes += task.dump().size();
    tasks.push_back(std::move(task));
    for (int k = 0; k < 3; ++k) {
      // A week between occurrences: k = 2 gives planned + 1,209,600,000 ms, 14 days later.
      const std::int64_t at = planned + static_cast<std::int64_t>(k) * 7 * 86400000;
      // State and completedAt come from the same remainder. With i = 4 and k = 2 it is 0, so the
      // occurrence is completed one minute after its time; with i = 1 and k = 1 it is 2, so it is
      // missed and completedAt is null.
      Json occ = {
          {"id", "o-" + std::to_string(i) + "-" + std::to_string(k) + "-c41d"},
          {"taskId", id},
          {"plannedAt", at},
          {"alertAt", at},
          {"state", kStates[(i + k) % 6]},
          {"waveAlarmIds", Json::array({"mrl.o-" + std::to_string(i) + "." + std::to_string(at) + ".0"})},
          {"snoozeCount", k},
          {"completedAt", (i + k) % 6 < 2 ? Json(at + 60000) : Json(nullptr)},
          {"dateOnly", i % 9 == 0}};
      bytes += occ.dump().size();
      occurrences.push_back(std::move(occ));
    }
  }
  Json kv = Json::array();
  for (const char* key : {"alertModeDefault", "theme", "sync.deviceId", "device.name"}) {
    kv.push_back({{"key", key}, {"value", "value-of-" + std::string(key)}});
  }
  // kv goes in twice and is copied; the two large arrays are moved, which saves duplicating
  // megabytes.
  Json doc = {{"schemaVersion", 2},
              {"exportedAt", base},
              {"deviceName", "desktop"},
              {"tasks", std::move(tasks)},
              {"occurrences", std::move(occurrences)},
              {"kv", kv},
              {"settings", kv},
              {"sync", {{"meta", Json::object()}, {"outbox", Json::array()}, {"tombstones", Json::array()}}}};
  return doc.dump();
}

// The temporary file sits in the same folder as the target, so the rename stays within one file
// system and replaces the old file in one step.
void plain_write(const std::filesystem::path& dir, const std::string& bytes) {
  const auto temp = dir / "plain.json.tmp";
  const auto target = dir / "plain.json";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The order of the chain matters: the bytes are flushed before the rename gives them the final
  // name. A short write counts as a failure, and any failure ends the program, so it leaves no
  // sample.
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    std::perror("plain write");
    std::exit(1);
  }
}

// Takes a copy, so the caller's samples keep their order. An even count gives the upper middle
// value: of 4 samples, index 2, the third smallest. It needs at least one sample, which the check
// on rounds guarantees.
double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

int run(int argc, char** argv) {
  // Text that isn't a number gives 0 and is turned away by the check below.
  const int rounds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 25;
  if (rounds < 1) {
    static_cast<void>(std::fprintf(stderr, "rounds: a positive number\n"));
    return 2;
  }
  const char* root = std::getenv("XDG_DATA_HOME");
  if (root == nullptr) {
    static_cast<void>(std::fprintf(stderr, "set XDG_DATA_HOME to a scratch folder on the disk to measure\n"));
    return 2;
  }
  const std::string document = realistic_document(std::size_t{5} * 1024 * 1024);
  // This folder isn't created here. It has to exist by the first plain_write, which runs after the
  // first store_write.
  const auto dir = std::filesystem::path(root) / mirelo::platform::kIdentifier;

  std::vector<double> command;
  std::vector<double> plain;
  // The two writes alternate within each round, so a change in the load on the disk touches both
  // medians alike.
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    const mirelo::Answer answer = mirelo::store::cmd_store_write(document);
    command.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A failed command ends the run before any median is printed, so the results come from
    // successful writes only.
    if (!answer.ok()) {
      static_cast<void>(std::fprintf(stderr, "store_write failed: %s\n", answer.error_text().c_str()));
      return 1;
    }
    start = Clock::now();
    plain_write(dir, document);
    plain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double c = median_ms(command);
  const double p = median_ms(plain);
  static_cast<void>(std::printf("document: %.2f MB, rounds: %d\n",
                                static_cast<double>(document.size()) / (1024.0 * 1024.0), rounds));
  static_cast<void>(std::printf("store_write (median): %.2f ms per write\n", c));
  static_cast<void>(std::printf("plain write+fsync+rename (median): %.2f ms per write\n", p));
  static_cast<void>(std::printf("ratio store_write / plain: %.2f\n", c / p));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    static_cast<void>(std::fprintf(stderr, "store_bench: %s\n", e.what()));
    return 1;
  }
}
