#!/usr/bin/env bash
# Installs what building and testing need on Debian 12: system packages, then the web
# project's locked npm dependencies. Safe to run again; it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy
  libgtk-3-dev libwebkit2gtk-4.1-dev libfontconfig-dev nlohmann-json3-dev libbrotli-dev brotli
  libcanberra-dev libsodium-dev libarchive-dev libcurl4-openssl-dev sound-theme-freedesktop libayatana-appindicator3-dev libx11-dev
  libgtest-dev libgmock-dev googletest
  vorbis-tools sox locales libwebp-dev
  fonts-noto-cjk
  webkit2gtk-driver xvfb xauth xdotool dbus dbus-x11 python3 python3-dbusmock python3-gi
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  # nodejs/npm may come from outside Debian (a newer Node already on PATH is fine).
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "[deps] installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "[deps] Node.js 20 or later is needed to build the user interface (found $(node --version))" >&2
  exit 1
fi

(cd web && npm ci --no-audit --no-fund --loglevel=error)
(cd tests/sync-server && npm ci --no-audit --no-fund --loglevel=error)
