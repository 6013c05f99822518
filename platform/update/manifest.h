#pragma once
// The update manifest: whether the address offers a version newer than the running one, and
// where its package and signature are.

#include <optional>
#include <string>
#include <variant>

#include "platform/update/settings.h"

namespace mirelo::platform::update {

struct Update {
  std::string version;  // as the manifest writes it
  std::string notes;
  std::string url;
  std::string signature;
};

// nullopt: the running version is the newest (never a downgrade).
using CheckResult = std::variant<std::optional<Update>, std::string>;
CheckResult check(const Settings& settings);

// What the signature's trusted comment must say for the package of this version at this address,
// so a package signed for one version or file is never installed as another:
// "mirelo <version> <file name>".
std::string expected_trusted_comment(const Update& update);

}  // namespace mirelo::platform::update
