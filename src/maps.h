#pragma once
// The place search command: hands the place to the bridge and answers at once.

#include <string>

#include "src/answer.h"

namespace mirelo::maps {

// Always null. A place holding NUL cannot cross the bridge unchanged, so it opens nothing
// rather than searching for something the user never typed.
Answer cmd_open_maps(const std::string& query);

}  // namespace mirelo::maps
