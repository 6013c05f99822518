/*
 * Looks for signs that GL has no GPU behind it and, if so, sets WebKit's CPU painting variable in
 * the environment.
 */
#include "platform/framework/painting.h"

#include <strings.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace mirelo::framework {
namespace {

// WebKit reads this in every process it starts; they inherit the host's environment.
constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Mesa's own reading of a yes.
bool mesa_says_yes(const char* value) {
  // An unset variable counts as no.
  if (value == nullptr) return false;
  constexpr std::array<const char*, 5> kYes = {"1", "true", "t", "yes", "y"};
  for (const char* yes : kYes) {
    if (strcasecmp(value, yes) == 0) return true;
  }
  return false;
}

}  // namespace

bool gl_is_software_only(const char* libgl_always_software, const std::filesystem::path& dri_folder) {
  if (mesa_says_yes(libgl_always_software)) return true;
  std::error_code error;
  // A folder that is missing or cannot be read sets `error` and ends the loop, which counts as
  // having no render node.
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // Matches names such as "renderD128"; "card0" does not count.
    if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return false;
  }
  return true;
}

void choose_painting() {
  // Any value already set wins, even an empty one.
  if (std::getenv(kCpuPaintingVariable) != nullptr) return;
  if (gl_is_software_only(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri")) {
    static_cast<void>(setenv(kCpuPaintingVariable, "1", 0));
  }
}

}  // namespace mirelo::framework
