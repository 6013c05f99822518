#pragma once
// Release versions as the update manifest names them: MAJOR.MINOR.PATCH with an optional
// pre-release part (ordered below its release) and build part (ignored), a leading "v" allowed.
// Every part is made of ASCII letters, digits and hyphens, so a version the dialogs show holds no
// control character, markup or direction override.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::platform::update {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<Version> parse_version(std::string_view text);
// <0, 0 or >0, as a is older than, the same as or newer than b.
int compare_versions(const Version& a, const Version& b);

}  // namespace mirelo::platform::update
