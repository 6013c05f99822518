#pragma once
// Self-update: the manifest fetched from the update address (manifest.h), the package
// downloaded into a private staging folder (fetch.h, staging.h), its signature checked before
// anything is unpacked (minisign.h), the unpacked tree checked (unpack.h), and the installed
// prefix swapped with it in one rename (swap.h), offered only for a prefix that holds this
// application alone (prefix.h). Every failure answers a text; none leaves the prefix changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/update/fetch.h"
#include "platform/update/manifest.h"
#include "platform/update/prefix.h"
#include "platform/update/settings.h"
#include "platform/update/staging.h"
#include "platform/update/swap.h"

namespace mirelo::platform::update {

// Total length when the server names it; then each chunk's length.
struct Progress {
  std::function<void(std::optional<std::uintmax_t> total)> started;
  std::function<void(std::uintmax_t chunk)> chunk;
};

// The verified, unpacked and checked tree; its staging folder is removed when it goes away.
using DownloadResult = std::variant<std::unique_ptr<Staged>, std::string>;
DownloadResult download(const Settings& settings, const Update& update, const Progress& progress);

}  // namespace mirelo::platform::update
