#!/usr/bin/env bash
# Builds the fuzz preset (clang-19, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every fuzz target for SECONDS each
# (default 5), several at once. Fails on any crash, sanitizer report,
# time-out or out-of-memory; the input that found it is kept under
# regressions/<target>/ in the target's folder (tests/fuzz/ or
# tests/fuzz/plugins/<feature>/), and the normal test run (the
# fuzz_replay_<library>_tests suites) replays it from then on. Prints each
# target's executions per second.
#
#   scripts/fuzz.sh [SECONDS]        FUZZ_JOBS=N runs N targets at once
#                                    FUZZ_TARGETS="a b" builds and runs only those
#                                    FUZZ_BUILD=0 runs what is built
#                                    FUZZ_RUN=0 only builds
#                                    FUZZ_PRESET=asan the asan build's targets
#                                      (what CI runs) in place of the fuzz preset's
#
# Adding a target for a new reader:
#   1. <folder>/<name>.cpp: one LLVMFuzzerTestOneInput that hands the bytes
#      to the reader the way the client receives them (game bytes as they
#      come, bridge arguments as UTF-8). The folder is
#      tests/fuzz/plugins/<feature>/ for a reader of one feature's input,
#      tests/fuzz/ for the rest. Copy any small target.
#   2. One line in tests/fuzz/CMakeLists.txt:
#        keldmark_fuzz_target(<name> IN plugins/<feature> LINK <library> SEEDS fixtures/<folder>)
#      (without IN for a target in tests/fuzz/).
#   3. Optional: <folder>/dict/<name>.dict (its markers, one "token" a line,
#      in windows-1251 for game pages) and small seeds in <folder>/seeds/<name>/.
# The plain build then replays its seeds at once; this script fuzzes it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
# One run a core, but no more than the free memory holds at 2 GB each (a
# run's limit), and two at once even on two cores.
default_jobs() {
  awk -v cores="$(nproc)" '/^MemAvailable:/ { n = int($2 / (2 * 1048576)); if (n > cores) n = cores;
    if (n < 2) n = 2; print n }' /proc/meminfo
}
jobs=${FUZZ_JOBS:-$(default_jobs)}
root=$PWD

preset=${FUZZ_PRESET:-fuzz}
list=build/$preset/fuzz_targets.tsv
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  cmake --preset "$preset" >/dev/null
  # Only the targets (and the libraries under them), not the client.
  build_targets=()
  # (The asan preset holds a library's targets in one program, fuzz_<library>.)
  while IFS=$'\t' read -r name binary _ _; do
    if [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" $name "* ]]; then
      target=$(basename "$binary")
      [[ " ${build_targets[*]} " == *" $target "* ]] || build_targets+=("$target")
    fi
  done <"$list"
  cmake --build --preset "$preset" -j "$(bash scripts/build_jobs.sh)" --target "${build_targets[@]}"
fi
[ "${FUZZ_RUN:-1}" != 0 ] || exit 0

work=build/fuzz/runs
mkdir -p "$work"

run_target() {
  local name=$1 binary=$2 seeds=$3 home=$4
  local corpus="$root/build/fuzz/corpus/$name" found="$work/$name.found"
  local log="$work/$name.log" dict="$home/dict/$name.dict" kept="$home/regressions/$name"
  mkdir -p "$corpus" "$found"
  local args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -max_len=32768
    -print_final_stats=1 -artifact_prefix="$found/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  # The regression inputs come first among the read-only folders: each run
  # replays them under the sanitizers before it mutates anything.
  local dirs=("$corpus")
  [ -d "$kept" ] && dirs+=("$kept")
  IFS=: read -r -a seed_dirs <<<"$seeds"
  for d in "${seed_dirs[@]}"; do [ -d "$d" ] && dirs+=("$d"); done
  local status=0
  KELDMARK_FUZZ_TARGET=$name "$binary" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
  local rate
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:" "$log"; then
    mkdir -p "$kept"
    for f in "$found"/*; do
      [ -f "$f" ] && cp "$f" "$kept/$(basename "$f")"
    done
    printf '%-20s FAILED (exit %s), %s exec/s; log: %s\n' "$name" "$status" "${rate:-?}" "$log"
    grep -m3 -E "ERROR:|runtime error:|SUMMARY:" "$log" | sed 's/^/    /'
    return 1
  fi
  printf '%-20s ok, %s exec/s\n' "$name" "${rate:-?}"
}
export -f run_target
export seconds root work

selected=()
while IFS=$'\t' read -r name binary seeds home; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  selected+=("$name" "$binary" "$seeds" "$home")
done <"$list"

echo "fuzzing $(( ${#selected[@]} / 4 )) targets for ${seconds}s each, $jobs at once"
failed=0
printf '%s\n' "${selected[@]}" | xargs -d '\n' -n 4 -P "$jobs" bash -c 'run_target "$@"' _ || failed=1
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found faults: the inputs are under the failed targets' regressions/ folders in tests/fuzz/" >&2
  exit 1
fi
