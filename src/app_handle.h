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
  virtual void show_main() = 0;
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

}  // namespace mirelo
