#!/usr/bin/env bash
# Without a display the client says why on standard error and ends with 1,
# at once; so does a window whose libraries cannot load, while `--serve`
# serves without them.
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

# The window's libraries load only for the window: a web engine that cannot
# load ends the window's start with 1 and says so, and `--serve` still serves
# without mapping GTK or WebKitGTK at all.
broken="$root/broken-lib"
mkdir -p "$broken"
: >"$broken/libwebkit2gtk-4.1.so.0"
err=$(LD_LIBRARY_PATH="$broken" timeout 20 "$1" 2>&1 >/dev/null)
code=$?
echo "$err"
[ "$code" = 1 ] || { echo "FAIL: a web engine that cannot load ended with $code"; exit 1; }
grep -q "keldmark: the runtime failed to build: webview: the window module failed to load: .*libwebkit2gtk-4.1.so.0" <<<"$err" ||
  { echo "FAIL: no window module error"; exit 1; }
grep -q "Keldmark — требуется WebKitGTK" <<<"$err" || { echo "FAIL: no web view box text"; exit 1; }

out="$root/serve.out"
LD_LIBRARY_PATH="$broken" KELDMARK_HOME="$root/serve" "$1" --serve >"$out" 2>/dev/null &
pid=$!
for _ in $(seq 1 200); do
  grep -q "^http://127.0.0.1:" "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "^http://127.0.0.1:" "$out" || { kill "$pid" 2>/dev/null; echo "FAIL: --serve printed no address"; exit 1; }
mapped=$(grep -E "libwebkit2gtk|libjavascriptcoregtk|libgtk-3|keldmark-window" "/proc/$pid/maps")
kill "$pid"
wait "$pid" 2>/dev/null
[ -z "$mapped" ] || { echo "FAIL: --serve mapped the window's libraries: $mapped"; exit 1; }
echo "no_display: all checks passed"
