#pragma once
// One running application per data folder. A second launch on the same session bus hands over
// to the first through the application framework; this lock also stops a launch that shares
// the folder but not the bus (another login, another display), which would otherwise write the
// data file and the notification schedule beside the first.

#include <chrono>
#include <optional>
#include <string>

namespace mirelo::store {

// The application's own lock file. Other programs of ours that work in the data folder keep
// locks of their own under other names.
inline constexpr const char* kAppLockFileName = "mirelo-app.lock";

// A Mirelo that has just quit gives up its bus name a moment before its lock, which goes only
// with the process; a launch in that moment waits this long for it rather than refusing.
inline constexpr std::chrono::milliseconds kQuitGrace{3000};

// Takes the application's lock on the data folder and keeps it for the rest of the process.
// Answers the text to show (in the UI language) when another process still holds it after
// `grace`. A folder that
// cannot hold the lock at all (it cannot be created, a read-only folder without the lock file,
// a file system without locks) lets the start go on with a "[data]" line: refusing would lock
// the user out of data that was always readable there.
std::optional<std::string> claim_data_folder(std::chrono::milliseconds grace = kQuitGrace);

}  // namespace mirelo::store
