#!/usr/bin/env bash
# Without a display the client says why on standard error and ends with 1,
# at once.
#   no_display.sh KELDMARK
set -uo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/run"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$1" 2>&1 >/dev/null)
code=$?
echo "$err"
[ "$code" = 1 ] || { echo "FAIL: exit code $code"; exit 1; }
grep -q "keldmark: the runtime failed to build: no display" <<<"$err" || { echo "FAIL: no start error"; exit 1; }
grep -q "Keldmark — ошибка запуска" <<<"$err" || { echo "FAIL: no start-up box text"; exit 1; }
