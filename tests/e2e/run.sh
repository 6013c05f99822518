#!/usr/bin/env bash
# End-to-end suite: runs the application installed under the prefix given as $1 (built with
# -DMIRELO_TEST_HOOKS=ON) in a virtual display and a private session bus, with its own HOME
# and XDG folders. Prints "N passed, N failed" last; exits non-zero on any failure.
set -euo pipefail

prefix="${1:?usage: tests/e2e/run.sh <install prefix>}"
binary="$(cd "$prefix" && pwd)/bin/mirelo"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ ! -x "$binary" ]]; then
  echo "no installed application at $binary" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

# The suite drives the application through WebKitGTK's WebDriver and watches its bus name.
for tool in WebKitWebDriver gdbus xvfb-run dbus-run-session node xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "the end-to-end suite needs $tool (scripts/deps.sh installs it)" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done

home="$(mktemp -d)"
trap 'rm -rf "$home" 2>/dev/null || true' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
# The cases seed "today" a few hours ahead of now; run in a fixed-offset zone where it is about
# midday, so a run late in the evening does not push those rows into tomorrow.
utc_hour=$((10#$(date -u +%H)))
offset=$((12 - utc_hour))
if ((offset > 0)); then export TZ="Etc/GMT-$offset"; elif ((offset < 0)); then export TZ="Etc/GMT+$((-offset))"; else export TZ="Etc/UTC"; fi
# Containers without user namespaces cannot run the web process sandbox.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# Keep the noise of the session's helper services out of the report.
export NO_AT_BRIDGE=1

# The bus activates nothing (session-bus.conf): a notification daemon or portal installed on this
# computer would otherwise start on the first call and keep the name from the suite's stand-ins.
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$here/session-bus.conf" -- \
  node "$here/e2e.mjs" "$binary" 2> "$home/e2e.stderr" || {
  status=$?
  # What the harness found when a session could not be had; the rest of the run fails at once
  # after it, and its lines would be out of the tail's reach.
  if grep -q "the session request failed" "$home/e2e.stderr"; then
    echo "--- the failed session request ---" >&2
    grep -m 1 -A 30 "the session request failed" "$home/e2e.stderr" >&2
  fi
  echo "--- standard error of the run (last lines) ---" >&2
  tail -n 40 "$home/e2e.stderr" >&2
  exit "$status"
}
