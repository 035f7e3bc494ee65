#!/usr/bin/env bash
# The client's shell under Xvfb, with temporary XDG folders: the start-up
# line, the window's title, size and class, the exit when the window closes
# with no tray host (the engine stopped and the session lock released), the
# hand-off of a second copy, the window's size kept for the next start, the
# character's hidden desktop entry, and the web process crash
# guard (a reload, then a stop with its dialog and code 1).
#   keldmark_shell.sh KELDMARK CLOSE_WINDOW_TOOL
set -uo pipefail
binary="$1"
close_window="$2"

root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/run"
# A port nothing listens on: no start here reaches the game's real hosts.
export KELDMARK_GAME_BASE=http://127.0.0.1:9
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/com.vantolpe.keldmark/roster" && chmod 700 "$XDG_RUNTIME_DIR"
echo '{"id":"r1","nick":"ABC","secure":false,"addedAt":0}' >"$XDG_CONFIG_HOME/com.vantolpe.keldmark/roster/r1.json"
log="$XDG_STATE_HOME/com.vantolpe.keldmark/logs/keldmark.log"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each wait below ends as soon as its condition holds; the bound, in tenths
# of a second, is only met by a hung client, and is sized for a loaded
# machine where a start takes many times as long as on an idle one.
bound=600

# The visible window whose title matches, waiting up to the bound, or only
# while process $2 runs when given: a client that has ended shows nothing.
find_window() {
  for _ in $(seq 1 "$bound"); do
    if [ -n "${2:-}" ] && ! kill -0 "$2" 2>/dev/null; then
      return 1
    fi
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to the bound for process $1 to end; its exit code in $ended_with.
wait_end() {
  for _ in $(seq 1 "$bound"); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      ended_with=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The page's web process of the client $1 (the oldest other than $2), once
# every web process of the client has run for 8 s: one killed before its
# start-up handshake with the client is done takes WebKit down with it. The
# ages and the pick come from one listing: a process launched between two
# listings, such as the reload's right after a kill, would be picked unaged.
web_process() {
  for _ in $(seq 1 $((bound * 2))); do
    kill -0 "$1" 2>/dev/null || return 1
    local p age settled=1 oldest="" oldest_age=-1
    for p in $(pgrep -P "$1" -f WebKitWebProcess); do
      age=$(ps -o etimes= -p "$p" | tr -d ' ')
      [ "${age:-0}" -ge 8 ] 2>/dev/null || settled=0
      if [ "$p" != "${2:-none}" ] && [ "${age:-0}" -gt "$oldest_age" ] 2>/dev/null; then
        oldest=$p
        oldest_age=$age
      fi
    done
    if [ "$settled" = 1 ] && [ -n "$oldest" ]; then
      echo "$oldest"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to the bound until window $1 is $2 by $3 pixels on the X server:
# the client hears of the size before anything the test sends it later.
wait_size() {
  for _ in $(seq 1 "$bound"); do
    local info
    info=$(xwininfo -id "$1" 2>/dev/null)
    if grep -q "Width: $2\$" <<<"$info" && grep -q "Height: $3\$" <<<"$info"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

echo "== a start, the window and a close without a tray host"
"$binary" --character abc &
pid=$!
window=$(find_window "^Keldmark$" "$pid") || fail "no window titled Keldmark"
grep -q "keldmark startup: v1.1.9 (linux-x86_64) pid=$pid" "$log" || fail "no start-up line with pid $pid"
grep -q '"com.vantolpe.keldmark.cba7816bf8f01cfea", "Keldmark"' <<<"$(xprop -id "$window" WM_CLASS)" ||
  fail "window class: $(xprop -id "$window" WM_CLASS)"
grep -q "Width: 1280" <<<"$(xwininfo -id "$window")" || fail "width: $(xwininfo -id "$window" | grep Width)"
grep -q "Height: 800" <<<"$(xwininfo -id "$window")" || fail "height: $(xwininfo -id "$window" | grep Height)"

echo "== a second copy for the same character hands off and ends with 0"
"$binary" --character ABC &
second=$!
wait_end "$second" || fail "the second copy did not end"
[ "${ended_with:-x}" = 0 ] || fail "the second copy ended with ${ended_with:-?}"
grep -q "launch: ABC has a window in another copy — focused it, exiting" "$log" || fail "no hand-off line"
kill -0 "$pid" || fail "the first copy ended"

"$close_window" "$window"
wait_end "$pid" || fail "closing the window did not end the client"
[ "${ended_with:-x}" = 0 ] || fail "closing the window ended with ${ended_with:-?}"
grep -q "session lock released" "$log" || fail "the session lock was not released"
grep -q "engine stopped: every task ended" "$log" || fail "the engine's tasks were not all stopped"

echo "== the size the window was left at comes back at the next start"
# Named as the roster writes the character ("ABC" for the argument "abc").
entry="$XDG_DATA_HOME/applications/com.vantolpe.keldmark.cba7816bf8f01cfea.desktop"
grep -qx 'StartupWMClass=com.vantolpe.keldmark.cba7816bf8f01cfea' "$entry" || fail "no desktop entry for abc: $(cat "$entry" 2>&1)"
grep -qx "Exec=\"$binary\" --character \"ABC\"" "$entry" || fail "desktop entry Exec: $(grep Exec "$entry")"
"$binary" --character abc &
pid=$!
window=$(find_window "^Keldmark$" "$pid") || fail "no window for the resize run"
xdotool windowsize "$window" 1000 700
wait_size "$window" 1000 700 || fail "the window was not resized: $(xwininfo -id "$window" | grep -E 'Width|Height')"
"$close_window" "$window"
wait_end "$pid" || fail "closing the resized window did not end the client"
grep -q '"width":1000,"height":700' "$XDG_CONFIG_HOME/com.vantolpe.keldmark/.window-state.json" ||
  fail "window state: $(cat "$XDG_CONFIG_HOME/com.vantolpe.keldmark/.window-state.json" 2>&1)"
"$binary" --character abc &
pid=$!
window=$(find_window "^Keldmark$" "$pid") || fail "no window after the resize run"
grep -q "Width: 1000" <<<"$(xwininfo -id "$window")" || fail "restored width: $(xwininfo -id "$window" | grep Width)"
grep -q "Height: 700" <<<"$(xwininfo -id "$window")" || fail "restored height: $(xwininfo -id "$window" | grep Height)"
"$close_window" "$window"
wait_end "$pid" || fail "closing the restored window did not end the client"
rm -f "$XDG_CONFIG_HOME/com.vantolpe.keldmark/.window-state.json"

echo "== a web process crash reloads; a second one within 90 s stops with the dialog and 1"
crash_err="$XDG_STATE_HOME/crash-run.err"
# Whether a line of the log written since the crash run began holds $1.
# Not a pipe into grep -q: with pipefail, grep's early exit on a match can
# end tail with SIGPIPE and turn the match into a failure.
run_log_has() { grep -q -- "$1" <(tail -n +"$((log_mark + 1))" "$log"); }
log_mark=$(wc -l <"$log")
"$binary" --character abc 2>"$crash_err" &
pid=$!
find_window "^Keldmark$" "$pid" >/dev/null || fail "no window for the crash run"
first=$(web_process "$pid") || fail "no web process"
[ -n "$first" ] && kill -KILL "$first"
second_process=$(web_process "$pid" "$first") || fail "the page was not reloaded in a new web process"
run_log_has "web process crashed — reloading the window" || fail "no reload line"
[ -n "$second_process" ] && kill -KILL "$second_process"
dialog=$(find_window "WebKitGTK аварийно завершается" "$pid") || fail "no crash-loop dialog"
kill -0 "$pid" 2>/dev/null || fail "the client ended before the dialog was answered"
"$close_window" "$dialog"
wait_end "$pid" || fail "the client did not end after the dialog"
[ "${ended_with:-x}" = 1 ] || fail "the crash loop ended with ${ended_with:-?}"
run_log_has "breaking the loop; exiting without reload" || fail "no loop line"

if [ "$failures" -ne 0 ]; then
  echo "--- the crash run's errors"
  cat "$crash_err"
  echo "--- log"
  cat "$log"
  exit 1
fi
echo "all passed"
