#pragma once
// Serving the embedded web assets on the app's own scheme.

#include <webkit2/webkit2.h>

#include "platform/framework/config.h"

namespace mirelo::framework {

// Registers the app's scheme on `context` as secure and CORS-enabled; every request is answered
// from `config`'s assets, decompressed, with its MIME type, the content security policy and
// nosniff, or fails as not found. `config` must outlive the context's use of the scheme.
void register_app_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace mirelo::framework
