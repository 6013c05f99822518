#pragma once
// The one way work from other threads reaches the GTK main thread.

#include <functional>

namespace mirelo::framework {

// Moves a closure onto the default main context; runs it at once when already there. The
// closure is released on the main thread after it ran.
void invoke_on_main(std::function<void()> fn);

}  // namespace mirelo::framework
