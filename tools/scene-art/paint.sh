#!/usr/bin/env bash
# Builds the landscape painter and paints the window backgrounds into web/ui/scene/art/.
# Needs g++ and libwebp-dev (scripts/deps.sh installs both).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../web/ui/scene/art}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Werror "$here/paint.cpp" -lwebp -o "$tmp/paint"
mkdir -p "$out"
"$tmp/paint" "$out"
