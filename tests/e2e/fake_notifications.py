#!/usr/bin/python3
"""A stand-in desktop notification server for the end-to-end session bus.

It owns org.freedesktop.Notifications, records every notification it is asked to show, and
offers the suite a small control interface (app.mirelo.FakeNotifications) to list what it
shows and to press one of a notification's buttons, which it reports like a real server: first
ActivationToken with a fixed test token (TOKEN), then ActionInvoked. It exits when the bus goes
away or its name is taken.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
# What a compositor would hand out for the press; the suite looks for it where the press leads.
TOKEN = "mirelo-e2e-activation-token"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="app.mirelo.FakeNotifications">
    <method name="Shown"><arg type="s" direction="out"/></method>
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

shown = {}
next_id = [1]
loop = GLib.MainLoop()


def emit(connection, signal, params):
    connection.emit_signal(None, PATH, NAME, signal, params)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "persistence"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "mirelo-e2e", "1.0", "1.2")))
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, _timeout = params.unpack()
        nid = replaces if replaces in shown else next_id[0]
        if nid == next_id[0]:
            next_id[0] += 1
        keys = actions[0::2]
        shown[nid] = {
            "id": nid,
            "app": app,
            "icon": icon,
            "desktopEntry": hints.get("desktop-entry"),
            "summary": summary,
            "body": body,
            "actions": keys,
        }
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        (nid,) = params.unpack()
        if shown.pop(nid, None) is not None:
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
        invocation.return_value(None)
    elif method == "Shown":
        invocation.return_value(GLib.Variant("(s)", (json.dumps(list(shown.values())),)))
    elif method == "Invoke":
        nid, key = params.unpack()
        if nid not in shown:
            invocation.return_dbus_error("app.mirelo.FakeNotifications.Unknown", f"no notification {nid}")
            return
        emit(connection, "ActivationToken", GLib.Variant("(us)", (nid, TOKEN)))
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (nid, key)))
        shown.pop(nid, None)
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for interface in node.interfaces:
        bus.register_object(PATH, interface, on_call, None, None)
    Gio.bus_own_name_on_connection(
        bus, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, lambda *_: print("ready", flush=True), lambda *_: loop.quit()
    )
    bus.connect("closed", lambda *_: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
