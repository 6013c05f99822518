#!/usr/bin/env bash
# One application instance's own desktop session, for the cases that run two at once: the
# caller starts this under dbus-run-session (a private bus, so each instance is the only one of
# its name there), with the instance's own HOME and XDG folders in the environment. It puts a
# fake notification server on that bus, then becomes the WebDriver that launches the application.
# Usage: dbus-run-session --config-file=session-bus.conf -- instance.sh <driver port>
set -euo pipefail
port="${1:?usage: instance.sh <driver port>}"

# The system's interpreter carries python3-dbusmock; another python3 may come first in PATH.
/usr/bin/python3 -m dbusmock --template notification_daemon >/dev/null 2>&1 &
for _ in $(seq 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.05
done
exec WebKitWebDriver --port="$port"
