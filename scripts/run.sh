#!/usr/bin/env bash
# Builds Mirelo, installs it into a local prefix (default ~/.local) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${MIRELO_PREFIX:-$HOME/.local}

scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMIRELO_BUILD_WEB=ON -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build/release -j "$(nproc)"
cmake --install build/release >/dev/null
exec "$prefix/bin/mirelo"
