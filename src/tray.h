#pragma once
// The tray icon `mirelo-tray`: created by the setup hook with the "Loading…" header, replaced by
// `tray_update` whenever the web side sends new lines, its clicks routed to the window and quit.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/tray/menu.h"
#include "platform/tray/status_item.h"
#include "src/answer.h"

namespace mirelo {
namespace framework {
class App;
}

namespace tray_host {

inline constexpr const char* kTrayId = "mirelo-tray";
// More lines than a menu can usefully show are refused; the web side sends at most 14.
inline constexpr std::size_t kMaxLines = 64;

struct TrayPayload {
  std::uint32_t count = 0;
  std::vector<std::string> items;
};

// Reads `payload` of `tray_update`: both keys required, other keys ignored, the count a whole
// number in 0 ... 4294967295, every line a text. Otherwise the framework's argument error text.
std::variant<TrayPayload, std::string> read_payload(const Json& payload);

// The header line for `count` today items, in the UI language.
std::string header_text(std::uint32_t count);

// The tray menu: the disabled header, the lines (after a separator, when there are any), a
// separator, open and quit.
tray::Menu tray_menu(const std::string& header, const std::vector<std::string>& items);

// Creates the icon on the application's session bus with the "Loading…" header. Answers an error
// text when the icon cannot be made; no tray host on the bus is not an error.
std::string install(framework::App& app);
// The same on a given bus with given click handlers (the tests' seam).
std::string install_on(GDBusConnection* bus, tray::StatusItemEvents events);
// Drops the icon (after the event loop has ended).
void shutdown();

// `tray_update`.
Answer cmd_tray_update(const Json& args);

}  // namespace tray_host
}  // namespace mirelo
