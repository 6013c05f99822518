/*
 * Passes a place query to the bridge as a C string.
 */
#include "src/maps.h"

#include "bridge/mrl_maps.h"
#include "src/ffi.h"

namespace mirelo::maps {

Answer cmd_open_maps(const std::string& query) {
  // A C string ends at its first NUL, so "a\0b" would read as "a".
  if (query.find('\0') != std::string::npos) return Answer::null();
  const auto argument = notif::ffi::cstring(query);
  mrl_open_maps(argument.get());
  return Answer::null();
}

}  // namespace mirelo::maps
