#pragma once
// UTF-8 checks for texts crossing the bridge and read from files.

#include <string>
#include <string_view>

namespace mirelo::platform {

bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed sequence with U+FFFD, one per maximal invalid subpart (the
// substitution the Unicode standard recommends), so a truncated character costs one mark.
std::string repair_utf8(std::string_view bytes);

}  // namespace mirelo::platform
