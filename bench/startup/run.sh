#!/usr/bin/env bash
# Start-up benchmark: time from process start to the first paint of the booted page (the real
# root view mounted), and idle RSS/PSS of all the application's processes, beside a bare
# WebKitGTK window with a static page; the application once with no data and once with a data
# file of 10,000 tasks and 50,000 occurrences.
# Usage: bench/startup/run.sh <mirelo binary built with -DMIRELO_TEST_HOOKS=ON and the web bundle>
set -euo pipefail
binary="$(realpath "${1:?usage: bench/startup/run.sh <mirelo binary built with the test hooks>}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work" 2>/dev/null || true' EXIT

cc -O2 -I"$here/../.." -o "$work/bare_webview" "$here/bare_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 NO_AT_BRIDGE=1 LANGUAGE=en

# The 10,000-task data file (data-file.ts), in a data folder of its own.
big="$work/big/app.mirelo.desktop"
mkdir -p -m 0700 "$work/big" "$big"
(cd "$here/../../web" && npx rolldown "$here/write-data.ts" --platform node --format esm --file "$work/write-data.mjs" >/dev/null)
node "$work/write-data.mjs" 10000 40 "$big/mirelo-data.json"

# The end-to-end suite's bus: no desktop service is started on it by activation.
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$here/../../tests/e2e/session-bus.conf" -- \
  /usr/bin/python3 "$here/measure.py" "bare-webview=$work/bare_webview" "mirelo=$binary" \
  "mirelo-10k-tasks=env XDG_DATA_HOME=$work/big $binary" 2> "$work/stderr" ||
  { tail -n 30 "$work/stderr" >&2; exit 1; }
