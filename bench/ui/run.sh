#!/usr/bin/env bash
# UI latency benchmark on the installed application (a build with the test hooks), driven through
# WebKitGTK's WebDriver with the end-to-end harness: Enter in the composer to the new row painted,
# a keystroke to the composer's preview updated, and the first paint of a 10,000-task list.
# Prints median and p95 of each over several rounds. Not part of scripts/test.sh or CI.
# Usage: bench/ui/run.sh [rounds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
rounds="${1:-15}"
work="$(mktemp -d)"
trap 'rm -rf "$work" 2>/dev/null || true' EXIT

# The same build and install as the end-to-end step of scripts/test.sh, into a temporary prefix.
cmake -S "$root" -B "$root/build/bench-ui" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TEST_HOOKS=ON \
  -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build/bench-ui" -j 4 >/dev/null
cmake --install "$root/build/bench-ui" >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 NO_AT_BRIDGE=1

# The 10,000-task data file of the start-up benchmark, in a data folder of its own.
big="$work/big"
mkdir -p -m 0700 "$big" "$big/app.mirelo.desktop"
(cd "$root/web" && MIRELO_BENCH_DATA_OUT="$big/app.mirelo.desktop/mirelo-data.json" npx vitest bench --run ../bench/startup >/dev/null)
[[ -s "$big/app.mirelo.desktop/mirelo-data.json" ]] || { echo "the data file was not written" >&2; exit 1; }

MIRELO_BENCH_ROUNDS="$rounds" MIRELO_BENCH_BIG_DATA="$big" \
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$root/tests/e2e/session-bus.conf" -- \
  node "$here/ui.bench.mjs" "$work/prefix/bin/mirelo" 2> "$work/stderr" ||
  { tail -n 40 "$work/stderr" >&2; exit 1; }
