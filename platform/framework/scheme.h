#pragma once
// Serving the embedded web assets on the app's own scheme.

#include <webkit2/webkit2.h>

#include <functional>

#include "platform/framework/config.h"

namespace mirelo::framework {

// Takes a request before the asset server does (the command channel's bulk lane); true when it
// took it.
using SchemeIntercept = std::function<bool(WebKitURISchemeRequest*)>;

// Registers the app's scheme on `context` as secure and CORS-enabled; every request `intercept`
// does not take is answered from `config`'s assets, decompressed, with its MIME type, the content
// security policy and nosniff, or fails as not found. `config` must outlive the context's use of
// the scheme.
void register_app_scheme(WebKitWebContext* context, const AppConfig& config, SchemeIntercept intercept);

}  // namespace mirelo::framework
