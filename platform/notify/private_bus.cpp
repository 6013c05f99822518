/*
 * Looks up the address of the requested bus, then opens a new connection to it; failure at either
 * step yields null.
 */
#include "private_bus.h"

namespace mirelo::notify {

platform::GObjectPtr<GDBusConnection> connect_private(GBusType type) {
  platform::ErrorOut error;
  platform::GCharPtr address(g_dbus_address_get_for_bus_sync(type, nullptr, error.out()));
  if (!address) return nullptr;
  // The message-bus flag makes GIO perform the Hello handshake, which gives the connection its
  // unique name.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  platform::ErrorOut connect_error;
  return platform::GObjectPtr<GDBusConnection>(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, connect_error.out()));
}

}  // namespace mirelo::notify
