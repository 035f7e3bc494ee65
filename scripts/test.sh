#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting and the engine's include
# direction, builds, and runs every test, in stages ordered by what they find
# for their cost: every ctest suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the window ones under Xvfb; the optimised client
# with the shell script's window runs; the front end's unit tests; the browser
# tests against the optimised client; the runtime, engine and app suites again
# under ThreadSanitizer; every fuzz target briefly. Each stage prints its name and the minutes used.
#
# KELDMARK_CI_BUDGET_MIN=N (the CI run sets 80) is a last resort against a run
# past its limit: before the ThreadSanitizer stage and before the fuzz run, a
# stage whose expected cost on this machine would take the run past N minutes
# is skipped with a line saying so, and the last line names what was skipped.
# A skipped stage does not fail the run. Without the variable nothing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)
# Tests at once: twice the cores, since many a world test spends its time
# waiting on the double's clock rather than computing, but no more than the
# free memory holds at about 1.5 GB a sanitized suite process.
test_jobs=$(bash scripts/build_jobs.sh 1.5 2 2)
# Compiles at once: see scripts/build_jobs.sh.
build_jobs() { bash scripts/build_jobs.sh; }
started=$SECONDS
skipped=()

minutes_used() { echo $(( (SECONDS - started) / 60 )); }
# The free disk beside the builds, in GB: four builds and the compiler cache
# share it, and a full disk fails a link with "No space left on device".
disk_free_gb() { df -P -BG . | awk 'NR == 2 { sub(/G$/, "", $4); print $4 }'; }
stage() { echo "=== stage: $1 ($(minutes_used) min used, $(disk_free_gb) GB disk free)"; }

# Every compile of this run, as the compiler cache saw it: a hit or a miss.
export CCACHE_STATSLOG=${CCACHE_STATSLOG:-$PWD/build/ccache-run.log}
mkdir -p "$(dirname "$CCACHE_STATSLOG")"
: >"$CCACHE_STATSLOG"
cache_counts() {
  awk '/^(direct|preprocessed)_cache_hit$/ { hits++ } /^cache_miss$/ { misses++ }
    END { print hits + 0, misses + 0 }' "$CCACHE_STATSLOG"
}

# The expected minutes of a stage on this machine: its compile work in
# CPU-minutes, scaled by the share of compiles the cache missed so far in this
# run, over the cores, plus its test time measured on two cores, scaled to
# this machine's cores, with a quarter more for safety.
#   expected_minutes BUILD_CPU_MIN TEST_MIN_ON_TWO_CORES
expected_minutes() {
  read -r hits misses < <(cache_counts)
  awk -v build="$1" -v test_min="$2" -v cores="$jobs" -v hits="$hits" -v misses="$misses" 'BEGIN {
    miss = (hits + misses > 0) ? misses / (hits + misses) : 1
    printf "%d\n", 1.25 * (build * miss / cores + test_min * 2 / cores) + 1 }'
}

# fits STAGE BUILD_CPU_MIN TEST_MIN_ON_TWO_CORES: whether the stage may run.
fits() {
  [ -n "${KELDMARK_CI_BUDGET_MIN:-}" ] || return 0
  local cost used
  cost=$(expected_minutes "$2" "$3")
  used=$(minutes_used)
  if [ $(( used + cost )) -gt "$KELDMARK_CI_BUDGET_MIN" ]; then
    echo "=== stage: $1 skipped: time budget, $used min used (it needs about $cost of $KELDMARK_CI_BUDGET_MIN min)"
    skipped+=("$1")
    return 1
  fi
}

# The C++ formatting, the engine's include direction, the front end's
# import direction and the headers' namespaces, before any build.
stage "format and include checks"
bash scripts/check_format.sh
python3 scripts/check_includes.py src
python3 scripts/check_frontend_imports.py frontend/src
python3 scripts/check_namespaces.py src


# KELDMARK_PRUNE_BUILDS=1 (the CI run sets it) deletes each build's objects and
# static libraries once its tests have run, keeping the programs, so that the
# four builds never need the disk all at once.
prune() {
  if [ "${KELDMARK_PRUNE_BUILDS:-0}" = 1 ]; then
    find "$1" -type f \( -name '*.o' -o -name '*.a' \) -delete
  fi
}

# Every suite but the window ones under AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, clang), leaks included; the
# fuzz targets' regression inputs are replayed here too, and the fuzz targets
# themselves are built for the last stage.
stage "sanitizer build and suites"
# Stack traces with file and line: the symbolizer of the compiler's version.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-19 || true)}
cmake --preset asan -DKELDMARK_FRONTEND=ON
cmake --build --preset asan -j "$(build_jobs)"

# The ThreadSanitizer build, compiled ahead at idle priority while the
# sanitizer suites, the optimised build's links, the front end's and the
# browser tests leave cores waiting: with half the compiles until the
# optimised build's compiles are done, with all of them after. Its stage
# waits for this and then builds again, which only links what is left, and
# prints any compile error itself. A finished build leaves
# build/prefetch/tsan.done, so the time guard below counts no compile cost
# for it.
prefetch=build/prefetch
rm -rf "$prefetch"
mkdir -p "$prefetch"
# start_prefetch JOBS: the background build with JOBS compiles at once. Its
# own session is its own scheduling group, whose nice value (not the
# processes') sets its share against this script's: without it, the idle
# build took half the machine from the optimised build.
start_prefetch() {
  setsid nice -n 19 bash -c '
    { echo 19 >/proc/self/autogroup; } 2>/dev/null || true
    { cmake --preset tsan -DKELDMARK_FRONTEND=ON && cmake --build --preset tsan -j "$2"; } \
      >>"$1/tsan.log" 2>&1 && touch "$1/tsan.done"
    touch "$1/tsan.end"' _ "$prefetch" "$1" &
  prefetch_pid=$!
}
start_prefetch "$(( ($(build_jobs) + 1) / 2 ))"
trap 'kill -- -"$prefetch_pid" 2>/dev/null || true' EXIT
# widen_prefetch: the background build again with every compile, if it is
# still going. A build stopped by a signal removes the objects it was
# writing, and the new one compiles them again.
widen_prefetch() {
  if [ ! -e "$prefetch/tsan.end" ] && kill -0 "$prefetch_pid" 2>/dev/null; then
    kill -TERM -- -"$prefetch_pid" 2>/dev/null || true
    wait "$prefetch_pid" 2>/dev/null || true
    while kill -0 -- -"$prefetch_pid" 2>/dev/null; do sleep 0.2; done
    if [ ! -e "$prefetch/tsan.done" ]; then
      rm -f "$prefetch/tsan.end"
      start_prefetch "$(build_jobs)"
    fi
  fi
}
# await_prefetch PART: until the background build of PART has ended, at this
# script's priority from now on, since nothing else runs (where the system
# lets a process raise a priority).
await_prefetch() {
  # The braces: a failed open of the file is the redirection's own error,
  # which comes before a 2>/dev/null written after it.
  { echo 0 >"/proc/$prefetch_pid/autogroup"; } 2>/dev/null || true
  while [ ! -e "$prefetch/$1.end" ] && kill -0 "$prefetch_pid" 2>/dev/null; do sleep 1; done
}
# compile_cost PART CPU_MIN: the compile work left for PART.
compile_cost() { if [ -e "$prefetch/$1.done" ]; then echo 0; else echo "$2"; fi; }

ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  ctest --test-dir build/asan -j "$test_jobs" --output-on-failure -LE display
# The window suites under Xvfb too, with the font and JavaScript engine
# libraries' own leaks suppressed (tests/lsan.supp). The shell script's runs
# stay in the optimised build: the tray library it starts reads unmapped
# memory under AddressSanitizer, a crash no suppression can name.
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build/asan -j 2 --output-on-failure -L display -E keldmark_shell
prune build/asan
# Of the sanitizer build's programs only the fuzz targets run again, in the
# last stage: the suites' programs (some 600 MB each) go too.
if [ "${KELDMARK_PRUNE_BUILDS:-0}" = 1 ]; then
  find build/asan/tests build/asan/src build/asan/tools -maxdepth 1 -type f -executable -delete
fi

# The optimised client, the world double, the shell script's window runs (see
# above) and the benchmarks; the browser tests below run the client and the
# double. KELDMARK_PLAIN_SUITES=1 builds and runs every suite here too.
stage "optimised client and window suites"
cmake --preset default
if [ "${KELDMARK_PLAIN_SUITES:-0}" = 1 ]; then
  cmake --build --preset default -j "$(build_jobs)"
  ctest --preset default -j "$jobs"
else
  cmake --build --preset default -j "$(build_jobs)" --target keldmark game-world benchmarks keldmark_close_window
  widen_prefetch
  ctest --preset default -j "$jobs" -L display -R keldmark_shell
fi
# The window for four minutes as a player starts it, on its own Xvfb and
# session bus, against the double with its chat, service and mine map
# doubles: a character added through «Настройки входа» on an empty home,
# «Войти», «Да» to the global chat, the fast players poll switched on in the
# settings, a relogin after the double ends the session and «Выйти» with a
# new login (tests/display/window_soak.mjs; its long runs, many starts with a
# copy beside it and 30-minute starts, stay out of here).
node tests/display/window_soak.mjs --minutes 4
# Every header of the libraries compiled on its own (about ten seconds on two
# cores with a warm compiler cache, some 35 CPU-minutes of compiles cold).
if fits "headers alone" 35 0; then
  bash scripts/check_headers.sh "$(build_jobs)"
fi

stage "front end unit tests"
# The growth bench runs too, for its table and so that it keeps building;
# nothing in it is timed against a goal.
( cd frontend && npm test --silent && npm run bench --silent )

stage "browser tests"
# Debian's chromium against `keldmark --serve`.
# A few files at a time: each starts its own client and browser, and a
# machine loaded by all of them at once makes their waits time out.
node --test --test-concurrency=3 --test-timeout=240000 tests/e2e/
prune build/default

# The concurrent code once more, under ThreadSanitizer (the tsan preset builds
# only the suites marked TSAN: the runtime, the engine and the app layer; the
# app layer's suite serves the embedded front end). Its cost: about 45
# CPU-minutes of compiles from cold and 9 minutes of tests on two cores.
if fits "ThreadSanitizer" "$(compile_cost tsan 45)" 9; then
  stage "ThreadSanitizer"
  await_prefetch tsan
  cmake --preset tsan -DKELDMARK_FRONTEND=ON
  cmake --build --preset tsan -j "$(build_jobs)"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" ctest --preset tsan -j "$test_jobs"
  prune build/tsan
else
  # Skipped: no more compiles for it.
  kill -- -"$prefetch_pid" 2>/dev/null || true
fi

# Every fuzz target briefly: the asan build above made them (its libraries
# carry libFuzzer's coverage), so this stage only runs them, about 5 minutes
# on two cores.
if fits "fuzz run" 0 5; then
  stage "fuzz run"
  FUZZ_PRESET=asan FUZZ_BUILD=0 bash scripts/fuzz.sh "${KELDMARK_FUZZ_SECONDS:-10}"
fi

read -r hits misses < <(cache_counts)
echo "=== compiler cache, this run: $hits hits, $misses misses ($(awk -v h="$hits" -v m="$misses" \
  'BEGIN { printf "%.1f", (h + m > 0) ? 100 * h / (h + m) : 0 }')% hits)"
if [ "${#skipped[@]}" -gt 0 ]; then
  echo "=== done in $(minutes_used) min; skipped: time budget: ${skipped[*]}"
else
  echo "=== done in $(minutes_used) min; every stage ran"
fi
