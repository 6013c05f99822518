#pragma once
// The application's identity, from the build settings (CMake MIRELO_IDENTIFIER,
// MIRELO_PRODUCT_NAME): the one place C++ code reads it from. The version is src/version.h.

#include <string_view>

namespace mirelo::platform {

// Reverse-DNS identifier: bus name, data and resource folder names, desktop entry.
inline constexpr const char* kIdentifier = MIRELO_IDENTIFIER;
// The product name users see: window title, notifications' application name.
inline constexpr const char* kProductName = MIRELO_PRODUCT_NAME;

}  // namespace mirelo::platform
