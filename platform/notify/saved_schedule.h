#pragma once
// The schedule on disk: notif-schedule.json, replaced whole (atomically and durably) now and then,
// and notif-schedule.journal beside it, the changes made since, one line each, appended and
// flushed to the device before the change is answered. A change is durable in the time a short
// append takes, however many requests the schedule holds.
//
// Every whole file carries a new random generation and every journal line the generation it was
// written on top of, so a line that outlived the whole write it belongs before (a crash between
// the rename and the emptying of the journal) is never applied to a newer file. A line cut short
// by a crash is not applied either: it was never answered.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedule.h"

namespace mirelo::notify {

// What the folder holds: the file with the journal's changes applied. An unreadable file is set
// aside (and logged) and reads as empty; journal lines that cannot be read are skipped with a log
// line. Writes nothing else. `generation` is the file's (0 for none, or one written without it).
struct SavedState {
  Schedule schedule;
  std::uint64_t generation = 0;
  std::uintmax_t file_bytes = 0;
};
SavedState read_saved_schedule(const std::filesystem::path& dir);

class SavedSchedule {
 public:
  // What the schedule holds now, for the writes that replace the whole file.
  using Whole = std::function<Schedule()>;

  explicit SavedSchedule(std::filesystem::path dir);
  ~SavedSchedule();
  SavedSchedule(const SavedSchedule&) = delete;
  SavedSchedule& operator=(const SavedSchedule&) = delete;
  SavedSchedule(SavedSchedule&&) = delete;
  SavedSchedule& operator=(SavedSchedule&&) = delete;

  // The saved schedule. When the journal held anything, the whole schedule is written again
  // and the journal emptied, so every later line starts on a line of its own.
  Schedule load();

  // Each answers nothing once the change is on the device, else why it is not. `whole` is asked
  // for only when the change has to go into a whole write (no journal to append to).
  std::optional<std::string> added(const std::vector<Request>& requests, const Whole& whole);
  std::optional<std::string> removed(const std::vector<std::string>& ids, const Whole& whole);
  // A new whole file, and an empty journal.
  std::optional<std::string> save(const Schedule& whole);

  // Whether the journal has grown to a share of the file worth folding into it.
  bool wants_compaction() const;

 private:
  std::optional<std::string> append(const std::string& change, const Whole& whole);
  void open_journal();

  std::filesystem::path dir_;
  std::uint64_t generation_ = 0;  // of the file on disk; 0 while there is no file of ours
  std::uintmax_t file_bytes_ = 0;
  std::uintmax_t journal_bytes_ = 0;
  int journal_ = -1;  // open for appending; -1 when the journal cannot be used
};

}  // namespace mirelo::notify
