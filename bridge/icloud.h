#pragma once
// The user's text for a failure of the cloud-drive backup folder, in the bridge's UI language.

#include <string>

#include "platform/drive/backup_folder.h"

namespace mirelo::bridge {

std::string humanize(const drive::Failure& failure);

}  // namespace mirelo::bridge
