#pragma once
// The application's identity, from the build settings (CMake MIRELO_IDENTIFIER,
// MIRELO_PRODUCT_NAME, project version): the one place C++ code reads it from.

#include <string_view>

namespace mirelo::platform {

// Reverse-DNS identifier: bus name, data and resource folder names, desktop entry.
inline constexpr const char* kIdentifier = MIRELO_IDENTIFIER;
// The product name users see: window title, notifications' application name.
inline constexpr const char* kProductName = MIRELO_PRODUCT_NAME;
// The running build's version. It is defined in a unit of its own (version.cpp, the only file
// compiled with MIRELO_VERSION), so a test build can link the very same objects a second time
// under a newer version and update one to the other.
extern const char kVersion[];

}  // namespace mirelo::platform
