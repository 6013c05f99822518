#include "saved_schedule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/common/json_text.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"
#include "set_aside.h"

namespace mirelo::notify {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScheduleFile = "notif-schedule.json";
constexpr const char* kScheduleTemp = "notif-schedule.json.tmp";
constexpr const char* kJournalFile = "notif-schedule.journal";
// A journal smaller than this is never worth a whole write; a larger one is once it holds half
// as much as the file, so the whole writes of a growing schedule stay a fixed share of its
// changes and reading the journal back never costs more than reading the file.
constexpr std::uintmax_t kJournalFloor = std::uintmax_t{256} * 1024;

void log(const std::string& message) { platform::log_line("notif", message); }

std::string errno_text() { return std::strerror(errno); }

// Never 0 (no file of ours) nor the current one; below 2^53, so the number reads back exactly
// whatever reads the JSON.
std::uint64_t fresh_generation(std::uint64_t current) {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> pick(1, (std::uint64_t{1} << 53) - 1);
  std::uint64_t generation = 0;
  do {
    generation = pick(device);
  } while (generation == current);
  return generation;
}

// Applies the complete lines written on top of `state`'s file, in order.
void apply_journal(SavedState& state, std::string_view journal) {
  std::size_t unreadable = 0;
  std::size_t at = 0;
  for (std::size_t end = journal.find('\n'); end != std::string_view::npos; end = journal.find('\n', at)) {
    const std::string_view line = journal.substr(at, end - at);
    at = end + 1;
    const Json change = platform::parse_outside_json<Json>(line);
    if (change.is_discarded() || !change.is_object()) {
      ++unreadable;
      continue;
    }
    auto generation = change.find("generation");
    if (generation == change.end() || !generation->is_number_unsigned()) {
      ++unreadable;
      continue;
    }
    // Written on top of another file: that file's changes are in this one already, or never
    // were in anything the folder still holds.
    if (state.generation == 0 || generation->get<std::uint64_t>() != state.generation) continue;
    auto added = change.find("add");
    auto removed = change.find("remove");
    if (added != change.end() && added->is_array()) {
      std::vector<Request> requests;
      requests.reserve(added->size());
      for (const auto& entry : *added) {
        if (auto r = request_from_json(entry)) requests.push_back(std::move(*r));
      }
      merge_requests(state.schedule.pending, std::move(requests));
    } else if (removed != change.end() && removed->is_array()) {
      std::unordered_set<std::string> ids;
      for (const auto& id : *removed) {
        if (id.is_string()) ids.insert(id.get<std::string>());
      }
      remove_requests(state.schedule.pending, ids);
    } else {
      ++unreadable;
    }
  }
  if (unreadable > 0) {
    log("skipped " + std::to_string(unreadable) + " unreadable line(s) of " + kJournalFile);
  }
}

std::string journal_line(std::uint64_t generation, const char* key, Json list) {
  Json line = {{"generation", generation}};
  line[key] = std::move(list);
  // The writer escapes line feeds inside texts, so a change is exactly one line.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

SavedState read_saved_schedule(const fs::path& dir) {
  SavedState state;
  if (dir.empty()) return state;
  std::string text;
  if (auto error = platform::read_file(dir / kScheduleFile, text)) {
    if (error != std::errc::no_such_file_or_directory) {
      log("cannot read the saved schedule: " + error.message());
    }
  } else if (auto schedule = schedule_from_json(text, &state.generation)) {
    state.schedule = std::move(*schedule);
    state.file_bytes = text.size();
  } else {
    set_aside(dir, kScheduleFile);
  }
  std::string journal;
  if (auto error = platform::read_file(dir / kJournalFile, journal)) {
    if (error != std::errc::no_such_file_or_directory) {
      log(std::string("cannot read ") + kJournalFile + ": " + error.message());
    }
    return state;
  }
  apply_journal(state, journal);
  return state;
}

SavedSchedule::SavedSchedule(fs::path dir) : dir_(std::move(dir)) {}

SavedSchedule::~SavedSchedule() {
  if (journal_ >= 0) ::close(journal_);
}

Schedule SavedSchedule::load() {
  SavedState state = read_saved_schedule(dir_);
  generation_ = state.generation;
  file_bytes_ = state.file_bytes;
  if (dir_.empty()) return std::move(state.schedule);
  open_journal();
  // What an earlier run left in the journal goes into a whole write first: its last line may
  // have been cut short, and no new line may be glued to it.
  if (journal_ >= 0 && journal_bytes_ > 0) {
    if (auto failure = save(state.schedule)) {
      log(*failure + "; every change rewrites the whole schedule");
      ::close(journal_);
      journal_ = -1;
    }
  }
  return std::move(state.schedule);
}

void SavedSchedule::open_journal() {
  const fs::path path = dir_ / kJournalFile;
  int fd = -1;
  // O_NOFOLLOW: a link under the name is no journal of ours; O_NONBLOCK: neither is a FIFO.
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    log(std::string("cannot open ") + kJournalFile + " (" + errno_text() +
        "); every change rewrites the whole schedule");
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    log(std::string(kJournalFile) + " is not a regular file; every change rewrites the whole schedule");
    return;
  }
  if ((st.st_mode & 07777) != 0600) static_cast<void>(::fchmod(fd, 0600));
  // The name of a journal just created must last as long as the lines that go into it.
  const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    static_cast<void>(::fsync(folder));
    ::close(folder);
  }
  journal_ = fd;
  journal_bytes_ = static_cast<std::uintmax_t>(st.st_size);
}

std::optional<std::string> SavedSchedule::append(const std::string& line, const Whole& whole) {
  // Lines go on top of a file of ours only; before there is one, the change is a whole write.
  if (journal_ < 0 || generation_ == 0) return save(whole());
  const char* data = line.data();
  std::size_t left = line.size();
  bool written = true;
  while (left > 0) {
    const ssize_t n = ::write(journal_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (written && ::fdatasync(journal_) == 0) {
    journal_bytes_ += line.size();
    return std::nullopt;
  }
  // The line may be on disk in part: a whole write empties the journal again, or the journal is
  // given up, so nothing is ever appended after half a line.
  log(std::string("cannot append to ") + kJournalFile + " (" + errno_text() +
      "); writing the whole schedule");
  auto failure = save(whole());
  if (failure && journal_ >= 0) {
    ::close(journal_);
    journal_ = -1;
  }
  return failure;
}

std::optional<std::string> SavedSchedule::added(const std::vector<Request>& requests, const Whole& whole) {
  if (journal_ < 0 || generation_ == 0) return save(whole());
  Json list = Json::array();
  for (const auto& r : requests) list.push_back(request_to_json(r));
  return append(journal_line(generation_, "add", std::move(list)), whole);
}

std::optional<std::string> SavedSchedule::removed(const std::vector<std::string>& ids, const Whole& whole) {
  if (journal_ < 0 || generation_ == 0) return save(whole());
  return append(journal_line(generation_, "remove", Json(ids)), whole);
}

std::optional<std::string> SavedSchedule::save(const Schedule& whole) {
  if (dir_.empty()) return "cannot save the notification schedule: no data folder";
  const std::uint64_t generation = fresh_generation(generation_);
  const std::string text = schedule_to_json(whole, generation);
  if (auto failure = platform::replace_file(dir_, kScheduleFile, kScheduleTemp, text)) {
    // Once the rename may have happened, which file is on disk is not known: no line goes on
    // top of either until a whole write succeeds.
    if (failure->stage == platform::ReplaceFailure::Stage::Replace) generation_ = 0;
    return "cannot save the notification schedule: " + failure->error.message();
  }
  generation_ = generation;
  file_bytes_ = text.size();
  if (journal_ >= 0 && journal_bytes_ > 0) {
    // Lines left in it belong to the earlier file and would be skipped anyway; emptying it keeps
    // the next start from reading them.
    if (::ftruncate(journal_, 0) == 0) {
      journal_bytes_ = 0;
    } else {
      log(std::string("cannot empty ") + kJournalFile + " (" + errno_text() +
          "); every change rewrites the whole schedule");
      ::close(journal_);
      journal_ = -1;
    }
  }
  return std::nullopt;
}

bool SavedSchedule::wants_compaction() const {
  return journal_ >= 0 && journal_bytes_ > std::max(kJournalFloor, file_bytes_ / 2);
}

}  // namespace mirelo::notify
