#!/bin/sh
# Builds the scheduling benchmark from the sources (optimised, no test build needed) and runs it
# against the fake notification server (python3-dbusmock) on a private bus, with a scratch data
# folder on the same disk as the build. Usage: bench/notify/run.sh [rounds] [requests]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-$repo/build-bench}/notify
mkdir -p "$out"
${CXX:-g++} -std=c++20 -O2 -DNDEBUG -DMIRELO_IDENTIFIER='"app.mirelo.desktop"' \
  -I"$repo/src" -I"$repo/bridge" -I"$repo" -I"$repo/tests/notify" \
  $(pkg-config --cflags glib-2.0 gio-2.0 gio-unix-2.0 libcanberra) \
  "$here/notify_bench.cpp" "$repo/tests/notify/fake_server.cpp" \
  "$repo/src/notif.cpp" "$repo/src/lang.cpp" "$repo/src/ffi.cpp" \
  "$repo"/bridge/*.cpp "$repo"/platform/common/*.cpp "$repo"/platform/notify/*.cpp \
  $(pkg-config --libs glib-2.0 gio-2.0 gio-unix-2.0 libcanberra) -lgtest -pthread \
  -o "$out/notify_bench"
scratch=$(mktemp -d "$out/data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
MIRELO_BENCH_DIR="$scratch" dbus-run-session -- "$out/notify_bench" "${1:-9}" "${2:-14000}"
