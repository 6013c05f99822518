/*
 * Locks the data folder, polling while another holder has it, and parks the lock in a static
 * object so that it outlives the call. Only a lock still busy at the deadline yields a text; a
 * folder that cannot be locked is logged and gives nullopt, just as success does.
 */
#include "data_folder_lock.h"

#include <thread>

#include "lang.h"
#include "platform/common/folder_lock.h"
#include "platform/common/log.h"
#include "platform/common/utf8.h"
#include "store.h"

namespace mirelo::store {
namespace {

// Held until the process ends; the kernel lets go of it however the process ends.
platform::FolderLock held_lock;

}  // namespace

std::optional<std::string> claim_data_folder(std::chrono::milliseconds grace) {
  const DataDir dir = data_dir();
  if (!dir.ok()) {
    platform::log_line("data", "无法锁定数据文件夹：" + dir.error);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  platform::FolderLock lock = platform::FolderLock::take(dir.path, kAppLockFileName);
  // Only busy is retried. Tries come about 50 ms apart, so a lock freed after 120 ms is taken at
  // about 150 ms, and a grace of 0 leaves just the first try.
  while (lock.state() == platform::FolderLock::State::busy && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock = platform::FolderLock::take(dir.path, kAppLockFileName);
  }
  switch (lock.state()) {
    case platform::FolderLock::State::held:
      held_lock = std::move(lock);
      return std::nullopt;
    case platform::FolderLock::State::busy:
      break;
    case platform::FolderLock::State::failed:
      platform::log_line("data", "无法锁定数据文件夹：" + lock.error().message());
      return std::nullopt;
  }
  // A path's bytes need not be UTF-8, so they are repaired before going into a text for display.
  const std::string folder = platform::repair_utf8(dir.path.native());
  return lang::tr("另一个 Mirelo 正在使用这个数据文件夹（" + folder + "）。请先退出它，再打开 Mirelo。",
                  "Another Mirelo is using this data folder (" + folder +
                      "). Quit that one first, then open Mirelo again.");
}

}  // namespace mirelo::store
