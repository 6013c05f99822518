#!/bin/sh
# Builds the data-file benchmark from the sources (optimised, no test build needed) and runs it
# on a scratch data folder on the same disk as the build. Usage: bench/store/run.sh [rounds]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-$repo/build-bench}/store
mkdir -p "$out"
${CXX:-g++} -std=c++20 -O2 -DNDEBUG -DMIRELO_IDENTIFIER='"app.mirelo.desktop"' \
  -I"$repo/src" -I"$repo/bridge" -I"$repo" \
  "$here/store_bench.cpp" \
  "$repo/src/store.cpp" "$repo/src/lang.cpp" "$repo/src/ffi.cpp" \
  "$repo/bridge/util.cpp" "$repo/bridge/lang.cpp" \
  "$repo"/platform/common/*.cpp \
  -o "$out/store_bench"
scratch=$(mktemp -d "$out/data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
XDG_DATA_HOME="$scratch" "$out/store_bench" "${1:-25}"
