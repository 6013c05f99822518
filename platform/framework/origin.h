#pragma once
// The app's own scheme origin. Only documents of this origin get the command bridge, and the
// view never navigates anywhere else.

#include <string_view>

namespace mirelo::framework {

inline constexpr std::string_view kAppScheme = "mirelo";
inline constexpr std::string_view kAppOrigin = "mirelo://localhost";

// True for "mirelo://localhost" followed by nothing or by a path, query or fragment; false for
// look-alikes such as "mirelo://localhost.example/", user info or a port.
bool is_app_uri(std::string_view uri);

}  // namespace mirelo::framework
