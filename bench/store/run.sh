#!/bin/sh
# Builds the data-file benchmark optimised (the target the test build also compiles, see
# bench/CMakeLists.txt) and runs it on a scratch data folder on the same disk as the build.
# Usage: bench/store/run.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$repo/build/bench}
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELO_BUILD_WEB=OFF -DBUILD_TESTING=OFF \
  -DMIRELO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target store_bench >/dev/null
scratch=$(mktemp -d "$build/data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
XDG_DATA_HOME="$scratch" "$build/bench/store_bench" "${1:-25}"
