#pragma once
// Opening addresses with the desktop's default handler of their scheme (GIO's default
// application for the scheme, or the desktop portal inside a sandbox). Nothing here runs a
// shell or builds a command line.

#include <functional>
#include <string>
#include <vector>

namespace mirelo::platform::open {

// Whether the desktop has a default handler for addresses of `scheme` ("maps").
bool has_handler(const std::string& scheme);

// Main thread. Opens the addresses one after the other, each launch asynchronous, and stops at
// the first that opens. `done` (optional) then receives its position, or -1 when none opened.
void open_first(std::vector<std::string> addresses, std::function<void(int opened)> done = {});

}  // namespace mirelo::platform::open
