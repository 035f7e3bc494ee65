#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting and the engine's include
# direction, builds, and runs every test: the ctest suites (the display ones
# under Xvfb), then the reader and library suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz target briefly,
# the runtime and engine suites again under ThreadSanitizer, then the front
# end's unit tests and the browser tests.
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

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
prune build/default

# The readers of outside input and the library under them once more, under
# AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset); then every
# fuzz target briefly, which also replays their regression inputs under the
# same sanitizers. KELDMARK_ASAN_SUITES picks other suites (labels are the
# suite names); the whole set does not fit the CI budget.
asan_suites=${KELDMARK_ASAN_SUITES:-"ruzad_ived_tests common_tests fuzz_replay_ruzad_ived_tests fuzz_replay_common_tests"}
cmake --preset asan -DKELDMARK_FRONTEND=OFF
# shellcheck disable=SC2086
cmake --build --preset asan -j "$jobs" --target $asan_suites
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure -L "^($(echo "$asan_suites" | tr ' ' '|'))$"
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
