#pragma once
// The script injected at document start into the main frame of the app's origin: it defines
// the frozen `window.__MIRELO__` (invoke, listen, unlisten, __emit).

#include <string>
#include <string_view>

namespace mirelo::framework {

// The script for a channel whose bulk lane answers to `token` (hex digits only).
std::string bridge_script(std::string_view token);

}  // namespace mirelo::framework
