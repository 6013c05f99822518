/*
 * Finds, reads and deletes the crash records in the data folder and turns their text back into a
 * Fault. Files are recognised by prefix and suffix, and the process id between them gives each
 * running process its own name. Taking records returns raw text, which fault_from_record then
 * parses line by line in the format the fatal hooks write.
 */
#include "src/telemetry/pending.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "platform/common/private_file.h"
#include "platform/common/utf8.h"

namespace mirelo::telemetry {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordPrefix = "crash-";
constexpr std::string_view kRecordSuffix = ".record";

std::vector<fs::directory_entry> record_files(const fs::path& dir) {
  std::vector<fs::directory_entry> files;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop, so the result is empty or holds what
  // was found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kRecordPrefix) && name.ends_with(kRecordSuffix)) files.push_back(*it);
  }
  return files;
}

std::string unescape_line(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      // Reads the escape as a pair, so two backslashes followed by n give one backslash and the
      // letter n, not a newline. An unknown escape loses its backslash; a lone one at the end of
      // the text is kept.
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

fs::path pending_dir(const fs::path& data_dir) { return data_dir / "crash-reports"; }

fs::path record_path_for_this_process(const fs::path& data_dir) {
  return pending_dir(data_dir) /
         (std::string(kRecordPrefix) + std::to_string(::getpid()) + std::string(kRecordSuffix));
}

std::vector<std::string> take_pending_records(const fs::path& data_dir) {
  auto files = record_files(pending_dir(data_dir));
  std::error_code ec;
  // Newest first, so a crash loop keeps its latest records.
  std::sort(files.begin(), files.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    // A failed query yields the minimum file time, so such a file sorts as the oldest.
    std::error_code e1, e2;
    return a.last_write_time(e1) > b.last_write_time(e2);
  });
  std::vector<std::string> records;
  for (const auto& file : files) {
    std::string text;
    // Only records actually read count towards the limit: of seven good files the newest five are
    // returned. If the size cannot be read, file_size gives the largest value and the limit
    // rejects the file.
    if (records.size() < kMaxPendingRecords && file.is_regular_file(ec) &&
        file.file_size(ec) <= kMaxRecordBytes && !platform::read_file(file.path(), text)) {
      records.push_back(std::move(text));
    }
    // Outside the condition on purpose: skipped, oversized and unreadable files are removed too,
    // so they do not come back at the next start.
    fs::remove(file.path(), ec);
  }
  return records;
}

void discard_pending_records(const fs::path& data_dir) {
  std::error_code ec;
  for (const auto& file : record_files(pending_dir(data_dir))) fs::remove(file.path(), ec);
}

std::optional<Fault> fault_from_record(std::string_view raw) {
  const std::string text = platform::repair_utf8(raw);
  // A view into text, which therefore has to outlive every line and value taken from it.
  std::string_view rest = text;
  auto next_line = [&rest]() {
    // A last line without a newline is still returned whole, and rest becomes empty, which ends
    // the loop below.
    const auto eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    return line;
  };
  if (next_line() != "mirelo-crash 1") return std::nullopt;
  Fault fault;
  bool has_kind = false;
  while (!rest.empty()) {
    const std::string_view line = next_line();
    if (line == "maps") {
      fault.images = images_from_maps(rest);
      break;
    }
    const auto space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (key == "time") {
      long long seconds = 0;
      // A value that is not a number leaves seconds at 0.
      std::from_chars(value.data(), value.data() + value.size(), seconds);
      fault.timestamp = static_cast<double>(seconds);
    } else if (key == "kind") {
      has_kind = true;
      fault.mechanism = value == "signal" ? "signalhandler" : "terminate";
    } else if (key == "type") {
      fault.type = unescape_line(value);
    } else if (key == "value") {
      fault.value = unescape_line(value);
    } else if (key == "frame" && value.starts_with("0x")) {
      std::uintptr_t address = 0;
      if (std::from_chars(value.data() + 2, value.data() + value.size(), address, 16).ec == std::errc()) {
        fault.frames.push_back(address);
      }
    }
  }
  // The kind line belongs to the head of a record, so a file cut off before it is refused, while
  // one cut off later still gives a partial fault.
  if (!has_kind) return std::nullopt;
  return fault;
}

}  // namespace mirelo::telemetry
