/*
 * Launches addresses one at a time through GIO until one opens. open_first puts the list and its
 * callback in a heap-allocated Chain, launch_next starts the launch at index next, and the
 * completion callback either reports that index or advances and calls launch_next again.
 */
#include "platform/open/uri_opener.h"

#include <gio/gio.h>

#include <memory>

#include "platform/common/glib_ptr.h"
#include "platform/common/log.h"

namespace mirelo::platform::open {

bool has_handler(const std::string& scheme) {
  GObjectPtr<GAppInfo> info(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  return static_cast<bool>(info);
}

namespace {

struct Chain {
  std::vector<std::string> addresses;
  std::function<void(int)> done;
  std::size_t next = 0;
};

void launch_next(std::unique_ptr<Chain> chain) {
  // An empty list gets here at once, so done(-1) then runs before open_first returns.
  if (chain->next >= chain->addresses.size()) {
    if (chain->done) chain->done(-1);
    return;
  }
  const std::string& address = chain->addresses[chain->next];
  g_app_info_launch_default_for_uri_async(
      address.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Chain> owned(static_cast<Chain*>(data));
        ErrorOut error;
        if (g_app_info_launch_default_for_uri_finish(result, error.out()) != FALSE) {
          if (owned->done) owned->done(static_cast<int>(owned->next));
          return;
        }
        log_line("open", "no handler opened an address: " + std::string(error.message()));
        // With two addresses, a failed first launch moves next from 0 to 1; a second failure makes
        // it 2, which ends in done(-1).
        ++owned->next;
        launch_next(std::move(owned));
      },
      chain.get());
  static_cast<void>(chain.release());  // owned by the launch until its callback
}

}  // namespace

void open_first(std::vector<std::string> addresses, std::function<void(int opened)> done) {
  launch_next(std::make_unique<Chain>(Chain{std::move(addresses), std::move(done), 0}));
}

}  // namespace mirelo::platform::open
