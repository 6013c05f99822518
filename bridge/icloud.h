#pragma once
// The user's text for a failure of the cloud-drive backup folder, in the bridge's UI language, and
// the waits of the read export.

#include <string>

#include "platform/drive/backup_folder.h"

namespace mirelo::bridge {

std::string humanize(const drive::Failure& failure);

// The waits of every read export from now on (their stop is always the process's own, see
// mrl_icloud_cancel_waits); tests shorten them.
void set_read_waits(const drive::ReadWaits& waits);

}  // namespace mirelo::bridge
