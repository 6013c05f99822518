#pragma once
// Reading the process environment through a seam, so rules that depend on it can be tested
// with a table of variables instead of the real environment.

#include <functional>
#include <optional>
#include <string>

namespace mirelo::platform {

// A variable's value; unset and empty both read as nullopt, as the locale and XDG rules treat
// an empty value like a missing one.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

EnvLookup process_env();

}  // namespace mirelo::platform
