#pragma once
// The lock that keeps one holder of a data folder's notification schedule, whatever its session or
// bus: the session agent, or the application where no agent can run. Two holders would each
// write the schedule over the other's changes.

#include <filesystem>

#include "platform/common/folder_lock.h"

namespace mirelo::notify {

// Takes mirelo-agent.lock in `dir`. An entry under that name that is no lock file (a link, a
// folder, a FIFO: anything but a regular file) is set aside with a log line and a proper one is
// made. The check and the setting aside happen under a lock on the folder itself, so two holders
// starting at once never both set an entry aside and each hold a lock of their own.
platform::FolderLock take_holder_lock(const std::filesystem::path& dir);

}  // namespace mirelo::notify
