#pragma once
// A private connection to a message bus, for the notification layer's own bus traffic.

#include <gio/gio.h>

#include "platform/common/glib_ptr.h"

namespace mirelo::notify {

// A connection of our own (not GIO's shared one): the host's other bus users never see our match
// rules, and losing the bus does not end the process. Blocks while connecting, so it is made on
// the layer's own thread; nothing when there is no such bus.
platform::GObjectPtr<GDBusConnection> connect_private(GBusType type);

}  // namespace mirelo::notify
