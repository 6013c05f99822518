#pragma once
// The data file: the web side's whole StoreDocument as one JSON text in the data folder. The
// host stores and returns the text without reading it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "src/answer.h"

namespace mirelo::store {

inline constexpr const char* kDataFileName = "mirelo-data.json";
inline constexpr const char* kTempFileName = "mirelo-data.json.tmp";

// The largest document the page accepts, in UTF-16 code units (its own bound); a data file
// beyond it is refused here, so that the page never holds a text it would only refuse.
inline constexpr std::size_t kMaxDocumentUnits = std::size_t{64} * 1024 * 1024;
// No character takes more than three bytes for one unit, so a file longer than this is beyond
// the bound before a byte of it is read.
inline constexpr std::uintmax_t kMaxDataFileBytes = std::uintmax_t{3} * kMaxDocumentUnits;

struct DataDir {
  std::filesystem::path path;
  std::string error;  // empty when `path` is usable

  [[nodiscard]] bool ok() const { return error.empty(); }
};

// The data folder, created (0700, with missing parents) when needed, or the error text.
DataDir data_dir();

// The tag of an aside copy: only ASCII letters, digits and "-" survive, so the copy's name can
// never leave the data folder.
std::string aside_tag(const std::string& tag);

Answer cmd_data_path();
// Shows the data folder in the desktop's file manager.
Answer cmd_open_data_folder();
Answer cmd_store_read();
Answer cmd_store_write(const std::string& content);
Answer cmd_store_save_aside(const std::string& tag);

// Copies the legacy folder's data file into place when there is no data file yet. Reports on
// standard error and never fails the start.
void migrate_legacy_data();

}  // namespace mirelo::store
