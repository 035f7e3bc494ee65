#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting and the engine's include
# direction, builds, and runs every test: the window suites under Xvfb in the
# optimised build, every other ctest suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, every fuzz target briefly, the runtime and
# engine suites again under ThreadSanitizer, then the front end's unit tests
# and the browser tests against the optimised client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

# The C++ formatting and the engine's include direction, before any build.
bash scripts/check_format.sh
python3 scripts/check_includes.py src

jobs=$(nproc)

# KELDMARK_PRUNE_BUILDS=1 (the CI run sets it) deletes each build's objects and
# static libraries once its tests have run, keeping the programs, so that the
# four builds never need the disk all at once.
prune() {
  if [ "${KELDMARK_PRUNE_BUILDS:-0}" = 1 ]; then
    find "$1" -type f \( -name '*.o' -o -name '*.a' \) -delete
  fi
}

# The optimised client, the world double, the window suites and the
# benchmarks: the window suites run here (under AddressSanitizer the GTK,
# WebKit and tray libraries, which are not built with it, report their own
# leaks and crash), and the browser tests at the end run the client and the
# double. KELDMARK_PLAIN_SUITES=1 builds and runs every suite here too.
cmake --preset default
if [ "${KELDMARK_PLAIN_SUITES:-0}" = 1 ]; then
  cmake --build --preset default -j "$jobs"
  ctest --preset default -j "$jobs"
else
  cmake --build --preset default -j "$jobs" --target keldmark game-world benchmarks display_tests keldmark_close_window
  ctest --preset default -j "$jobs" -L display
fi
prune build/default

# Every other suite under AddressSanitizer and UndefinedBehaviorSanitizer (the
# asan preset), leaks included; then every fuzz target briefly, which also
# replays their regression inputs under the same sanitizers.
cmake --preset asan -DKELDMARK_FRONTEND=ON
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE display
prune build/asan
bash scripts/fuzz.sh "${KELDMARK_FUZZ_SECONDS:-10}"
prune build/fuzz

# The concurrent code once more, under ThreadSanitizer (the tsan preset builds
# and builds only the suites marked TSAN).
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" ctest --preset tsan -j "$jobs"
prune build/tsan

( cd frontend && npm test --silent )

# Debian's chromium against `keldmark --serve`.
# A few files at a time: each starts its own client and browser, and a
# machine loaded by all of them at once makes their waits time out.
node --test --test-concurrency=3 --test-timeout=120000 tests/e2e/
