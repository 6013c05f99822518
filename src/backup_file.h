#pragma once
// `pick_backup_file`: the open-file dialog for a backup file anywhere on disk, answered with the
// chosen file's text (null when cancelled). Nothing on the main thread waits: the starting folder
// is found and the file read on the pool for blocking work; the dialog answers through its signal.

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/drive/backup_folder.h"
#include "platform/framework/commands.h"
#include "platform/framework/pool.h"
#include "src/answer.h"

namespace mirelo::backup {

// Runs a function on the main thread, from any thread.
using MainRunner = std::function<void(std::function<void()>)>;

// The chosen file's whole text, or "读取 {path} 失败：{error}" / "Couldn't read {path}: {error}".
Answer read_chosen_file(const std::filesystem::path& path, std::chrono::milliseconds wait = drive::kFileWait);

// The dialog opens in the backup folder when it exists; otherwise where the dialog's default is.
void pick_backup_file(framework::Pool& pool, const MainRunner& run_on_main, framework::ReplyFn reply);

}  // namespace mirelo::backup
