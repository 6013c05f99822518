#pragma once
// The app's own scheme origin. Only documents of this origin get the command bridge, and the
// view never navigates anywhere else; a development build may name one more origin, its
// development server's (dev_server.h).

#include <string_view>

namespace mirelo::framework {

inline constexpr std::string_view kAppScheme = "mirelo";
inline constexpr std::string_view kAppOrigin = "mirelo://localhost";

// True for `origin` followed by nothing or by a path, query or fragment; false for look-alikes
// such as a longer host name or port, or user info after it.
bool is_uri_of(std::string_view uri, std::string_view origin);

// True for "mirelo://localhost" followed by nothing or by a path, query or fragment; false for
// look-alikes such as "mirelo://localhost.example/", user info or a port.
bool is_app_uri(std::string_view uri);

// A page that may command the host and that the view may show: the app's own, or the
// development server's when `dev_origin` is not empty.
bool is_own_page(std::string_view uri, std::string_view dev_origin);

}  // namespace mirelo::framework
