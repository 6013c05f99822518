#!/bin/sh
# The reconcile benchmark in plain node: bundles driver.ts with the web project's bundler and
# runs it. Usage: bench/reminders/run.sh [runs] [rounds]; extra node flags through NODE_OPTIONS
# (for a profile: NODE_OPTIONS=--cpu-prof RECONCILE_ONLY=1 bench/reminders/run.sh, or RECONCILE_ONLY=edit
# for the refresh after one edit).
# Each round prints its timings; the last line gives the median of the rounds' medians.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-$repo/build-bench}/reminders
mkdir -p "$out"
(cd "$repo/web" && npx rolldown "$here/driver.ts" --platform node --format esm --file "$out/driver.mjs" >/dev/null)
rounds=${2:-5}
medians=""
edits=""
i=0
while [ "$i" -lt "$rounds" ]; do
  line=$(node "$out/driver.mjs" "${1:-60}")
  echo "$line"
  medians="$medians $(echo "$line" | sed -n 's/.*desiredRequests + diffRequests: median \([0-9.]*\) ms.*/\1/p')"
  edits="$edits $(echo "$line" | sed -n 's/.*after one edit ([^)]*): median \([0-9.]*\) ms.*/\1/p')"
  i=$((i + 1))
done
middle() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR > 0) print a[int((NR + 1) / 2)] }'; }
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "[reminders] median of $rounds rounds: $(echo "$medians" | middle) ms (load average $load)"
after=$(echo "$edits" | middle)
if [ -n "$after" ]; then echo "[reminders] after one edit, median of $rounds rounds: $after ms"; fi
