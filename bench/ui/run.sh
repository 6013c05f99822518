#!/usr/bin/env bash
# UI benchmark on the installed application (a build with the test hooks), driven through
# WebKitGTK's WebDriver with the end-to-end harness. With a data file of 100 tasks and one of
# 10,000 tasks and 50,000 occurrences it times completing, snoozing, adding and editing a row,
# each from its event in the page to the row painted and to the data file replaced on disk,
# beside a plain write of the same document; it counts the data file's writes per action and
# takes the longest stall of the host's main thread; and it measures the first paint at start
# and the idle memory against a bare WebKitGTK page (bench/startup/measure.py). Prints one table
# with each figure's goal and PASS or FAIL. Not part of scripts/test.sh or CI.
# Usage: bench/ui/run.sh [rounds]   (3 rounds per action by default; about ten minutes on the
# tree this was written on, after the build). MIRELO_BENCH_WINDOW_MS and MIRELO_BENCH_QUIET_MS
# change how long writes are counted after each action (6000 and 3000 by default);
# MIRELO_BENCH_DEBUG=1 also prints each round's page figures and write times.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
rounds="${1:-3}"
# Each round uses up a row due later today, and a snoozed row rings fifteen minutes later: the
# snooze rounds, which come last, must end before that.
if ! [[ "$rounds" =~ ^([1-9]|[12][0-9]|30)$ ]]; then
  echo "rounds: a number from 1 to 30" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work" 2>/dev/null || true' EXIT

# The same build and install as the end-to-end step of scripts/test.sh, into a temporary prefix.
cmake -S "$root" -B "$root/build/bench-ui" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TEST_HOOKS=ON \
  -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build/bench-ui" -j 4 >/dev/null
cmake --install "$root/build/bench-ui" >/dev/null
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
render_node="$(compgen -G '/dev/dri/renderD*' | head -n 1 || true)"
echo "GPU render node: ${render_node:-none, so the application paints on the CPU}"
cc -O2 -I"$root" -o "$work/bare_webview" "$root/bench/startup/bare_webview.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
(cd "$root/web" && npx rolldown "$root/bench/startup/write-data.ts" --platform node --format esm --file "$work/write-data.mjs" >/dev/null)

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 NO_AT_BRIDGE=1
# The rows the actions work on are later today: run in a fixed-offset zone where it is about
# midday, so that they stay today whenever the benchmark runs.
utc_hour=$((10#$(date -u +%H)))
offset=$((12 - utc_hour))
if ((offset > 0)); then export TZ="Etc/GMT-$offset"; elif ((offset < 0)); then export TZ="Etc/GMT+$((-offset))"; else export TZ="Etc/UTC"; fi

# The data files, each with enough rows later today for every round (data-file.ts).
today=$((rounds + 12))
node "$work/write-data.mjs" 100 "$today" "$work/small.json"
node "$work/write-data.mjs" 10000 "$today" "$work/big.json"

# First paint and idle memory: the bare page, the application with no data, and with the
# 10,000-task file in a data folder of its own. The bare page is measured as WebKit paints by
# default and, for reference only, with the CPU painting the application asks for where GL is
# software only (platform/framework/painting.h).
big="$work/startup-big"
mkdir -p -m 0700 "$big" "$big/app.mirelo.desktop"
cp "$work/big.json" "$big/app.mirelo.desktop/mirelo-data.json"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$root/tests/e2e/session-bus.conf" -- \
  /usr/bin/python3 "$root/bench/startup/measure.py" --json "$work/startup.json" "bare-webview=$work/bare_webview" \
  "bare-webview-cpu-painting=env WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 $work/bare_webview" "mirelo=$work/prefix/bin/mirelo" "mirelo-10k-tasks=env XDG_DATA_HOME=$big $work/prefix/bin/mirelo" \
  >/dev/null 2> "$work/startup.stderr" || { tail -n 30 "$work/startup.stderr" >&2; exit 1; }

mkdir -p "$work/scales"
MIRELO_BENCH_ROUNDS="$rounds" MIRELO_BENCH_WORK="$work/scales" \
  MIRELO_BENCH_DATA="100 tasks=$work/small.json;10,000 tasks=$work/big.json" \
  MIRELO_BENCH_STARTUP="$work/startup.json" MIRELO_BENCH_STARTUP_DATA="$work/big.json" \
  xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$root/tests/e2e/session-bus.conf" -- \
  node "$here/ui.bench.mjs" "$work/prefix/bin/mirelo" 2> "$work/stderr" ||
  { tail -n 40 "$work/stderr" >&2; exit 1; }
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
