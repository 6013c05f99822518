#pragma once
// The window's side of a development build's page (dev_server.h): a server that does not answer
// is said in the view and the log.

#include <webkit2/webkit2.h>

#include <string>

namespace mirelo::framework {

// Main thread: from now on a failed load of a page of `origin` shows the missing-server page in
// the UI language, and the log says why. `origin` must outlive the view.
void say_when_dev_server_missing(WebKitWebView* view, const std::string& origin);

}  // namespace mirelo::framework
