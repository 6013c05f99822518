#!/bin/sh
# Builds the scheduling benchmark and the session agent optimised (the targets the test build
# also compiles, see bench/CMakeLists.txt) and runs them against the fake notification server
# (python3-dbusmock) on a private bus, with a scratch data folder on the same disk as the build.
# Usage: bench/notify/run.sh [rounds] [requests]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELO_BUILD_WEB=OFF -DBUILD_TESTING=OFF \
  -DMIRELO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target notify_bench mirelo-agent >/dev/null
scratch=$(mktemp -d "$build/data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
MIRELO_BENCH_DIR="$scratch" MIRELO_BENCH_AGENT="$build/platform/agent/mirelo-agent" \
  dbus-run-session -- "$build/bench/notify_bench" "${1:-9}" "${2:-14000}"
