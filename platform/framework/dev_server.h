#pragma once
// A development build's page: the same user interface served by Vite's development server on
// this computer, with hot reload, instead of the embedded assets. Only a Debug build without
// the test hooks can do this; release and test builds always show the embedded assets.

#include <string>
#include <string_view>

#include "platform/common/env.h"

namespace mirelo::framework {

// Where the development server listens (web/vite.config.ts binds it there).
inline constexpr std::string_view kDevServerOrigin = "http://127.0.0.1:1420";

struct DevServerBuild {
  bool allowed = false;  // a Debug build without the test hooks
  bool always = false;   // built to load from the server at every start
};

// This build's answer, fixed when it was compiled.
DevServerBuild dev_server_build();

// The origin the window's page comes from instead of the app's scheme: the development
// server's when the build allows it and it is asked for (built so, or MIRELO_DEV_SERVER is
// "1"); empty otherwise. A switch the build ignores is said in the log, never dropped silently.
std::string dev_server_origin(const DevServerBuild& build, const platform::EnvLookup& env);

// What the window shows, and the log says, when the development server does not answer: in the
// UI language, naming the address and how to start the server. The page carries no script and
// a policy that allows none; its "try again" link loads the server's page once more.
std::string dev_server_missing_page(std::string_view origin, bool english);
std::string dev_server_missing_log(std::string_view origin, std::string_view error);

}  // namespace mirelo::framework
