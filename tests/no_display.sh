#!/usr/bin/env bash
# Without a display the client says why on standard error and ends with 1,
# at once.
#   no_display.sh KELDMARK
set -uo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/run"
# A port nothing listens on: no start here reaches the game's real hosts.
export KELDMARK_GAME_BASE=http://127.0.0.1:9
err=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$1" 2>&1 >/dev/null)
code=$?
echo "$err"
[ "$code" = 1 ] || { echo "FAIL: exit code $code"; exit 1; }
grep -q "keldmark: the runtime failed to build: no display" <<<"$err" || { echo "FAIL: no start error"; exit 1; }
grep -q "Keldmark — ошибка запуска" <<<"$err" || { echo "FAIL: no start-up box text"; exit 1; }

# A game server address that is no http(s) base URL ends the start at once,
# saying which variable is wrong.
err=$(KELDMARK_GAME_BASE=127.0.0.1:8080 timeout 20 "$1" --serve 2>&1 >/dev/null)
code=$?
echo "$err"
[ "$code" = 1 ] || { echo "FAIL: a bad KELDMARK_GAME_BASE ended with $code"; exit 1; }
grep -q "keldmark: KELDMARK_GAME_BASE must be an http or https base URL" <<<"$err" ||
  { echo "FAIL: no KELDMARK_GAME_BASE error"; exit 1; }
