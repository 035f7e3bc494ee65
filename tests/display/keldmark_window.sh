#!/usr/bin/env bash
# The executable itself, under Xvfb: `keldmark` opens a window titled
# "Keldmark" of 1280x800. Run by ctest inside xvfb-run.
set -uo pipefail
binary="$1"
root=$(mktemp -d)
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/run"
# A port nothing listens on: no start here reaches the game's real hosts.
export KELDMARK_GAME_BASE=http://127.0.0.1:9
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$binary" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$root"' EXIT

for _ in $(seq 1 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "keldmark ended before its window showed"
    exit 1
  fi
  line=$(xwininfo -root -tree 2>/dev/null | grep '"Keldmark": (' | grep ' 1280x800+' || true)
  if [ -n "$line" ]; then
    echo "window: $line"
    exit 0
  fi
  sleep 0.1
done
echo "no 1280x800 window titled Keldmark appeared; windows:"
xwininfo -root -tree 2>/dev/null | grep -i keldmark
exit 1
