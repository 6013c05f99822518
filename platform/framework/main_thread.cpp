#include "platform/framework/main_thread.h"

#include <glib.h>

#include <memory>

namespace mirelo::framework {

void invoke_on_main(std::function<void()> fn) {
  using Boxed = std::function<void()>;
  // Owned by the main context's source until its destroy notify.
  auto boxed = std::make_unique<Boxed>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Boxed*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed.release(), [](gpointer data) { std::unique_ptr<Boxed> owned(static_cast<Boxed*>(data)); });
}

}  // namespace mirelo::framework
