#pragma once
// Crash records waiting in the data folder for the next start. Each crashed process leaves at
// most one; a start takes them all (reading at most kMaxPendingRecords, deleting the rest unread),
// so they can never pile up, whether they are then sent or not.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/telemetry/event.h"

namespace mirelo::telemetry {

inline constexpr std::size_t kMaxPendingRecords = 5;
// A record larger than this is not ours (or is damaged) and is deleted unread.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{1024} * 1024;

// data_dir/"crash-reports".
std::filesystem::path pending_dir(const std::filesystem::path& data_dir);
// The record this process writes if it crashes.
std::filesystem::path record_path_for_this_process(const std::filesystem::path& data_dir);

// Reads and deletes every pending record; the newest kMaxPendingRecords are answered.
std::vector<std::string> take_pending_records(const std::filesystem::path& data_dir);
// Deletes every pending record unread (reporting is off).
void discard_pending_records(const std::filesystem::path& data_dir);

// The fault a record describes; nothing when it is not a crash record.
std::optional<Fault> fault_from_record(std::string_view text);

}  // namespace mirelo::telemetry
