#!/usr/bin/env bash
# Installs what is missing, builds and starts the client: a window when a
# display is there, else the loopback host, which prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target keldmark
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/default/src/keldmark "$@"
fi
echo "No display: serving the front end for a browser instead."
exec ./build/default/src/keldmark --serve "$@"
