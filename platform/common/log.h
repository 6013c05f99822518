#pragma once
// The system log stand-in: one line on standard error, tagged with its category ("[data] ...").

#include <string_view>

namespace mirelo::platform {

// Writes "[category] message\n" with a single write so lines from several threads never interleave.
void log_line(std::string_view category, std::string_view message);

}  // namespace mirelo::platform
