// The cloud-drive backup exports: the folder layer's outcomes as JSON answers with the user's
// texts. Texts name the cloud drive folder where the phone edition names its own cloud service.

#include <cstdlib>
#include <exception>
#include <new>

#include "icloud.h"
#include "mrl_icloud.h"
#include "platform/common/log.h"
#include "platform/drive/backup_folder.h"
#include "util.h"

namespace mirelo::bridge {
namespace {

using Json = nlohmann::ordered_json;
using drive::Failure;

// Runs an export body so that nothing is thrown across the C boundary.
char* answer(const char* fallback_error, const std::function<Json()>& body) noexcept {
  // bad_alloc is caught first because it derives from std::exception, and the general handler has
  // to allocate strings for its answer. Out of memory therefore aborts. An exception of another
  // kind, or one thrown inside a handler, ends the process through noexcept.
  try {
    return cString(jsonString(body()));
  } catch (const std::bad_alloc&) {
    std::abort();
  } catch (const std::exception& e) {
    // The log gets the caller's fixed prefix, while the answer carries a text chosen by loc; both
    // end with the exception's message.
    platform::log_line("icloud", std::string(fallback_error) + e.what());
    return cString(jsonString(Json{
        {"ok", false},
        {"error", loc("读写云盘文件失败：", "Couldn’t read or write the cloud drive file: ") + e.what()}}));
  }
}

// Turns a failure into the text shown to the user. Each kind except System returns its own text
// from the switch; System goes on to the checks of the error code below it.
std::string humanize_failure(const Failure& failure) {
  const std::string name = failure.path.string();
  switch (failure.kind) {
    case Failure::Kind::NoFolder:
      return loc(
          "这台电脑上没有 Mirelo "
          "的云盘文件夹。请确认云盘文件夹已设置好，并与手机使用同一个账号同步；手机上至少备份过一次后再试",
          "There’s no Mirelo folder in the cloud drive folder on this computer. Make sure the cloud drive "
          "folder is set up and syncs with the same account as your phone, then back up on your phone at "
          "least once and try again.");
    case Failure::Kind::InvalidName:
      return loc("非法备份文件名：", "Invalid backup file name: ") + name;
    case Failure::Kind::Outside:
      return loc("备份文件夹指向云盘文件夹之外，已拒绝：",
                 "The backup folder leads outside the cloud drive folder, so it wasn’t used: ") +
             name;
    case Failure::Kind::NotFound:
      return loc("备份文件不存在：", "Backup not found: ") + name;
    case Failure::Kind::TimedOut:
      // The file name stands in the middle of the sentence, so it is built into both language
      // versions instead of being appended after loc.
      return loc(
          "从云盘文件夹下载备份超时：" + name + "。请检查网络，或在文件管理器里打开云盘文件夹让它先下载",
          "Timed out downloading " + name +
              " from the cloud drive folder. Check your connection, or open the cloud drive folder in your "
              "file manager to download it first.");
    case Failure::Kind::TooLarge:
      return loc("备份文件超过 50 MB，不能读写：",
                 "The backup is larger than 50 MB, so it can’t be read or written: ") +
             name;
    case Failure::Kind::NotUtf8:
      return loc("备份不是 UTF-8 文本", "The backup isn’t UTF-8 text");
    case Failure::Kind::System:
      // Leaves the switch, so that the error code decides the text.
      break;
  }
  // EPERM and EACCES both get the advice about permissions, which names neither the file nor the
  // system's message.
  if (failure.error == std::errc::operation_not_permitted || failure.error == std::errc::permission_denied) {
    return loc("没有访问云盘文件夹的权限。请在文件夹的权限设置里允许你的用户读写它",
               "No access to the cloud drive folder. Allow your user to read and write it in the folder’s "
               "permissions.");
  }
  // Any other error code keeps the system's own wording after the prefix, for example "No space
  // left on device" for a full disk.
  return loc("读写云盘文件失败：", "Couldn’t read or write the cloud drive file: ") + failure.error.message();
}

// The wording for log lines. A System failure gives the bare system message, because the log lines
// already have a prefix: for EACCES the log says "Permission denied" while the user reads the
// advice about permissions.
std::string describe(const Failure& failure) {
  return failure.kind == Failure::Kind::System ? failure.error.message() : humanize_failure(failure);
}

}  // namespace

// Gives the mapping external linkage; humanize_failure itself is visible only inside this source
// file.
std::string humanize(const Failure& failure) { return humanize_failure(failure); }

}  // namespace mirelo::bridge

using mirelo::bridge::humanize;
using Json = nlohmann::ordered_json;
namespace drive = mirelo::drive;
namespace platform = mirelo::platform;

extern "C" char* mrl_icloud_status(void) noexcept {
  return mirelo::bridge::answer("iCloud 状态失败：", [] {
    // Taken once and used for both the folder check and signedIn, so the two parts of the answer
    // describe the same state.
    const drive::Places places = drive::current_places();
    auto status = drive::folder_status(places);
    if (!status.ok()) {
      // signedIn is sent on failure too, so the caller can still tell whether an account is there
      // when no folder was found.
      return Json{{"ok", false},
                  {"branch", "none"},
                  {"signedIn", places.signed_in},
                  {"error", humanize(status.failure())}};
    }
    return Json{{"ok", true},
                {"branch", status.value().branch},
                {"dir", status.value().dir.string()},
                {"signedIn", places.signed_in}};
  });
}

extern "C" char* mrl_icloud_list(void) noexcept {
  return mirelo::bridge::answer("列 iCloud 备份失败：", [] {
    const drive::Places places = drive::current_places();
    auto listing = drive::list_backups(places);
    // Asked for before the listing is checked, because freeBytes is part of the failure answer as
    // well.
    const double free = drive::free_bytes(places);
    if (!listing.ok()) {
      platform::log_line("icloud", "列 iCloud 备份失败：" + mirelo::bridge::describe(listing.failure()));
      return Json{
          {"ok", false}, {"branch", "none"}, {"error", humanize(listing.failure())}, {"freeBytes", free}};
    }
    // Created as an array explicitly: a default Json is null, and an empty folder would then
    // answer null instead of [].
    Json entries = Json::array();
    for (const drive::Entry& e : listing.value().entries) {
      entries.push_back(Json{{"rawName", e.raw_name},
                             {"modifiedAt", e.modified_at},
                             {"size", e.size},
                             {"downloaded", e.downloaded}});
    }
    // A reference into listing, which lives until the lambda returns.
    const std::string& branch = listing.value().where.branch;
    // The count has to be logged before the return below moves entries away.
    platform::log_line("icloud",
                       "iCloud 备份目录列出 " + std::to_string(entries.size()) + " 个条目（" + branch + "）");
    return Json{{"ok", true}, {"branch", branch}, {"entries", std::move(entries)}, {"freeBytes", free}};
  });
}

extern "C" char* mrl_icloud_read(const char* name_in) noexcept {
  // Capturing the bare pointer is enough, because answer runs the lambda before it returns, while
  // the caller's string is still in use.
  return mirelo::bridge::answer("读 iCloud 备份失败：", [name_in] {
    const std::string name = mirelo::bridge::read_text(name_in);
    auto read = drive::read_backup(drive::current_places(), name);
    if (!read.ok()) {
      // The log names the backup but doesn't include its content; the same holds for writing.
      platform::log_line("icloud",
                         "读 iCloud 备份 " + name + " 失败：" + mirelo::bridge::describe(read.failure()));
      return Json{{"ok", false}, {"error", humanize(read.failure())}};
    }
    // Moved, not copied, since a backup can be many megabytes long.
    return Json{{"ok", true}, {"text", std::move(read.value())}};
  });
}

extern "C" char* mrl_icloud_write(const char* name_in, const char* text_in) noexcept {
  // Both arguments become strings inside the body, so an exception while copying them is handled
  // by answer too.
  return mirelo::bridge::answer("写 iCloud 备份失败：", [name_in, text_in] {
    const std::string name = mirelo::bridge::read_text(name_in);
    const std::string text = mirelo::bridge::read_text(text_in);
    auto written = drive::write_backup(drive::current_places(), name, text);
    if (!written.ok()) {
      platform::log_line("icloud",
                         "写 iCloud 备份 " + name + " 失败：" + mirelo::bridge::describe(written.failure()));
      return Json{{"ok", false}, {"error", humanize(written.failure())}};
    }
    const std::string& branch = written.value().where.branch;
    platform::log_line("icloud", "已写 iCloud 备份 " + name + "（" + branch + "）");
    // modifiedAt and branch come from the write's own result, so the caller learns the new file's
    // time and place without listing the folder again.
    return Json{{"ok", true}, {"modifiedAt", written.value().modified_at}, {"branch", branch}};
  });
}
