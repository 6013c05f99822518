#!/bin/sh
# Builds the scheduling benchmark and the session agent from the sources (optimised, no test build
# needed) and runs them against the fake notification server (python3-dbusmock) on a private bus,
# with a scratch data folder on the same disk as the build. Usage: bench/notify/run.sh [rounds] [requests]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-$repo/build-bench}/notify
mkdir -p "$out"
flags="-std=c++20 -O2 -DNDEBUG -DMIRELO_IDENTIFIER=\"app.mirelo.desktop\" -DMIRELO_PRODUCT_NAME=\"Mirelo\" -DMIRELO_VERSION=\"1.1.7\""
# The agent as installed: GLib/GIO only (the sound preview's player is not part of it).
notify_sources=$(ls "$repo"/platform/notify/*.cpp | grep -v sound_player)
${CXX:-g++} $flags -I"$repo" $(pkg-config --cflags glib-2.0 gio-2.0 gio-unix-2.0) \
  "$repo"/platform/agent/*.cpp $notify_sources "$repo"/platform/common/*.cpp "$repo"/platform/autostart/*.cpp \
  $(pkg-config --libs glib-2.0 gio-2.0 gio-unix-2.0) -pthread -o "$out/mirelo-agent"
${CXX:-g++} $flags -I"$repo/src" -I"$repo/bridge" -I"$repo" -I"$repo/tests/notify" \
  $(pkg-config --cflags glib-2.0 gio-2.0 gio-unix-2.0 libcanberra) \
  "$here/notify_bench.cpp" "$repo/tests/notify/fake_server.cpp" \
  "$repo/src/notif.cpp" "$repo/src/lang.cpp" "$repo/src/ffi.cpp" \
  "$repo"/bridge/lang.cpp "$repo"/bridge/notif*.cpp "$repo"/bridge/sound.cpp "$repo"/bridge/util.cpp \
  "$repo"/platform/common/*.cpp "$repo"/platform/notify/*.cpp "$repo"/platform/autostart/*.cpp \
  $(pkg-config --libs glib-2.0 gio-2.0 gio-unix-2.0 libcanberra) -lgtest -pthread \
  -o "$out/notify_bench"
scratch=$(mktemp -d "$out/data.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
MIRELO_BENCH_DIR="$scratch" MIRELO_BENCH_AGENT="$out/mirelo-agent" dbus-run-session -- "$out/notify_bench" "${1:-9}" "${2:-14000}"
