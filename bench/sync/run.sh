#!/bin/sh
# Builds the sync benchmark (optimised) and runs it against the loopback test server of
# tests/sync-server (installed by scripts/deps.sh), then times the page applying a pull of 50,000
# records (apply.ts). Usage: bench/sync/run.sh [records]; SYNC_APPLY_ROUNDS sets the rounds of the
# second part (5 by default).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-$repo/build-bench}/sync
mkdir -p "$out"
${CXX:-g++} -std=c++20 -O2 -DNDEBUG -DMIRELO_IDENTIFIER='"app.mirelo.desktop"' -DMIRELO_PRODUCT_NAME='"Mirelo"' \
  -I"$repo/bridge" -I"$repo" \
  "$here/sync_bench.cpp" \
  "$repo/bridge/sync_core.cpp" "$repo/bridge/sync_events.cpp" "$repo/bridge/sync_item.cpp" \
  "$repo"/platform/cloud/*.cpp "$repo"/platform/common/*.cpp \
  $(pkg-config --cflags --libs gio-2.0 libcurl) -pthread \
  -o "$out/sync_bench"
scratch=$(mktemp -d "$out/data.XXXXXX")
fifo="$scratch/server-in"
mkfifo "$fifo"
node --max-old-space-size=4096 "$repo/tests/sync-server/server.js" < "$fifo" > "$scratch/port" &
server=$!
exec 3> "$fifo"
trap 'exec 3>&-; kill $server 2>/dev/null; wait $server 2>/dev/null || true; rm -rf "$scratch"' EXIT
while [ ! -s "$scratch/port" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the test sync server did not start (its packages come from scripts/deps.sh)" >&2
    exit 1
  fi
  sleep 0.1
done
"$out/sync_bench" "http://127.0.0.1:$(head -1 "$scratch/port")" "$scratch" "${1:-50000}"

# The page's side: applying a large inbox (bench/sync/apply.ts), in plain node.
(cd "$repo/web" && npx rolldown "$here/apply.ts" --platform node --format esm --file "$out/apply.mjs" >/dev/null)
echo "[sync apply] load average $(cut -d' ' -f1-3 /proc/loadavg)"
node "$out/apply.mjs" "${SYNC_APPLY_ROUNDS:-5}"
