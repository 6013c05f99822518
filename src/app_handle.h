#pragma once
// What subsystems started by the setup hook keep of the running application: bringing the
// main window forward and sending named events to the page. Both may be called from any
// thread; the implementation hands the work to the main loop.

#include <string>

#include "src/answer.h"

namespace mirelo {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The activation token (Wayland) or startup id (X11) of the user's action that asks for the
  // window, when there is one (empty otherwise), lets the desktop raise it.
  virtual void show_main(const std::string& activation_token) = 0;
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace mirelo
