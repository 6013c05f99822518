#include "src/store.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/common/data_dir.h"
#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"
#include "platform/common/private_file.h"
#include "platform/common/utf8.h"
#include "src/lang.h"

namespace mirelo::store {
namespace fs = std::filesystem;
namespace {

static_assert(platform::kMaxReadBytes == std::uintmax_t{512} * 1024 * 1024, "the size named in reason()");
static_assert(kMaxDocumentUnits == std::size_t{64} * 1024 * 1024, "the size named in too_large()");

// What follows an error prefix: the operating system's text, or our own words for a file that
// was refused before anything was read.
std::string reason(const std::error_code& error) {
  if (error == platform::FileRefusal::NotRegular) {
    return lang::tr("不是普通文件", "it isn't a regular file");
  }
  if (error == platform::FileRefusal::TooLarge) {
    return lang::tr("文件超过 512 MB", "it's larger than 512 MB");
  }
  return error.message();
}

std::string failure(std::string_view zh, std::string_view en, const std::error_code& error) {
  return lang::tr(zh, en) + reason(error);
}

// The page's own bound on a document; the words match the notice it shows for one.
std::string too_large() { return lang::tr("文件超过 64 MB", "it's larger than 64 MB"); }

// Paths go to the web side as JSON text, which must be UTF-8 whatever bytes the folder holds.
std::string display(const fs::path& path) { return platform::repair_utf8(path.native()); }

// No error when the file exists; ENOENT (or ENOTDIR) when there is none; any other error when
// it cannot be told.
std::error_code probe(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return {};
  }
  return {errno, std::system_category()};
}

bool is_missing(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

DataDir data_dir() {
  const platform::DataDir dir = platform::ensure_data_dir();
  switch (dir.failure) {
    case platform::DataDir::Failure::None:
      return {dir.path, {}};
    case platform::DataDir::Failure::Unresolved:
      return {{}, failure("找不到数据目录：", "Can't find the data folder: ", dir.error)};
    case platform::DataDir::Failure::Create:
      break;
  }
  return {{}, failure("创建数据目录失败：", "Couldn't create the data folder: ", dir.error)};
}

std::string aside_tag(const std::string& tag) {
  std::string kept;
  for (const char c : tag) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      kept.push_back(c);
    }
  }
  return kept;
}

Answer cmd_data_path() {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return Answer::error(dir.error);
  }
  return Answer::value(display(dir.path / kDataFileName));
}

Answer cmd_open_data_folder() {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return Answer::error(dir.error);
  }
  // The desktop's file manager, through the handler registered for folders: no shell, and the
  // path reaches it only as an escaped file URI.
  const platform::GCharPtr uri(g_filename_to_uri(dir.path.c_str(), nullptr, nullptr));
  platform::ErrorOut error;
  if (!uri || !g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out())) {
    return Answer::error(lang::tr("打不开数据文件夹：", "Couldn't open the data folder: ") +
                         (error ? platform::repair_utf8(error.message()) : display(dir.path)));
  }
  return Answer::null();
}

Answer cmd_store_read() {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return Answer::error(dir.error);
  }
  std::string content;
  if (auto error = platform::read_file(dir.path / kDataFileName, content, kMaxDataFileBytes)) {
    if (error == std::errc::no_such_file_or_directory) {
      return Answer::null();
    }
    if (error == platform::FileRefusal::TooLarge) {
      return Answer::error(lang::tr("读取数据文件失败：", "Couldn't read the data file: ") + too_large());
    }
    return Answer::error(failure("读取数据文件失败：", "Couldn't read the data file: ", error));
  }
  if (!platform::is_valid_utf8(content)) {
    return Answer::error(failure("读取数据文件失败：", "Couldn't read the data file: ",
                                 std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  if (platform::utf16_length(content) > kMaxDocumentUnits) {
    return Answer::error(lang::tr("读取数据文件失败：", "Couldn't read the data file: ") + too_large());
  }
  return Answer::value(std::move(content));
}

Answer cmd_store_write(const std::string& content) {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return Answer::error(dir.error);
  }
  const auto failed = platform::replace_file(dir.path, kDataFileName, kTempFileName, content);
  if (!failed) {
    return Answer::null();
  }
  if (failed->stage == platform::ReplaceFailure::Stage::Write) {
    return Answer::error(failure("写数据文件失败：", "Couldn't write the data file: ", failed->error));
  }
  return Answer::error(failure("替换数据文件失败：", "Couldn't replace the data file: ", failed->error));
}

Answer cmd_store_save_aside(const std::string& tag) {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return Answer::error(dir.error);
  }
  const fs::path source = dir.path / kDataFileName;
  // Only a missing data file means "nothing to copy": the import that asks for this copy goes
  // ahead without one, so any other failure must stop it as an error.
  if (auto error = probe(source); error) {
    if (is_missing(error)) {
      return Answer::null();
    }
    return Answer::error(failure("另存当前数据失败：", "Couldn't save a copy of the current data: ", error));
  }
  const std::string name = "mirelo-data." + aside_tag(tag) + ".json";
  if (auto failed = platform::copy_file_replacing(source, dir.path, name, kTempFileName)) {
    return Answer::error(
        failure("另存当前数据失败：", "Couldn't save a copy of the current data: ", failed->error));
  }
  return Answer::value(display(dir.path / name));
}

void migrate_legacy_data() {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    return;
  }
  const fs::path target = dir.path / kDataFileName;
  // Copy only when the data file is known to be absent: a file we merely cannot inspect may
  // hold newer data than the legacy one.
  if (auto error = probe(target); !error || !is_missing(error)) {
    return;
  }
  const fs::path parent = dir.path.parent_path();
  if (parent.empty() || parent == dir.path) {
    return;
  }
  const fs::path legacy = platform::legacy_data_dir(dir.path) / kDataFileName;
  if (probe(legacy)) {
    return;
  }
  if (auto failed = platform::copy_file_replacing(legacy, dir.path, kDataFileName, kTempFileName)) {
    platform::log_line("data", "迁移旧数据失败：" + reason(failed->error));
    return;
  }
  platform::log_line("data", "已从旧目录迁移数据：" + display(legacy) + " → " + display(target));
}

}  // namespace mirelo::store
