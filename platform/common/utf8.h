#pragma once
// UTF-8 checks for texts crossing the bridge and read from files.

#include <string>
#include <string_view>

namespace mirelo::platform {

bool is_valid_utf8(std::string_view bytes);

// The length of valid UTF-8 in UTF-16 code units, the length a web page gives the same text.
std::size_t utf16_length(std::string_view valid_utf8);

// Replaces every ill-formed sequence with U+FFFD, one per maximal invalid subpart (the
// substitution the Unicode standard recommends), so a truncated character costs one mark.
std::string repair_utf8(std::string_view bytes);

}  // namespace mirelo::platform
