#!/usr/bin/env bash
# Installs everything the build, the tests and the client need. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3 clang-format
  clang-19 libclang-rt-19-dev lld llvm-19
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfmt-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev libpng-dev
  libsodium-dev libargon2-dev liblz4-dev libicu-dev libre2-dev libpugixml-dev libboost-dev libvectorscan-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev libnotify-dev
  libpulse-dev libsndfile1-dev pulseaudio sox lame
  nodejs
  xvfb xauth dbus-x11 dbus-daemon x11-utils xdotool x11-xkb-utils xkb-data
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  chromium fonts-noto-color-emoji
  microsocks tinyproxy minisign strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The machine's Node.js may come with its own npm; Debian's npm is only a fallback.
if ! command -v npm >/dev/null 2>&1; then
  ${SUDO:-} apt-get install -y -q --no-install-recommends npm
fi

if [ -f frontend/package.json ]; then
  ( cd frontend && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi )
fi

# The compiler cache holds the four builds (the optimised, sanitizer, thread
# sanitizer and fuzz builds of one tree take about 6 GB compressed) with room
# for a second tree; a larger size set by hand stays.
if command -v ccache >/dev/null 2>&1; then
  size_gb=$(ccache --get-config max_size 2>/dev/null | sed -E 's/^([0-9.]+).*/\1/')
  case "$(ccache --get-config max_size 2>/dev/null)" in
    *G | *GB | *Gi | *GiB) ;;
    *) size_gb=0 ;;
  esac
  if awk -v s="${size_gb:-0}" 'BEGIN { exit !(s < 16) }'; then
    ccache --max-size 16G >/dev/null
  fi
fi
