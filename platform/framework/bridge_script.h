#pragma once
// The script injected at document start into the main frame of the app's origin: it defines
// the frozen `window.__MIRELO__` (invoke, listen, unlisten, __emit).

#include <string_view>

namespace mirelo::framework {

extern const std::string_view kBridgeScript;

}  // namespace mirelo::framework
