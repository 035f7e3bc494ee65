#!/usr/bin/env bash
# Builds the fuzz preset (clang-19, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every fuzz target for SECONDS each
# (default 5), several at once. Fails on any crash, sanitizer report,
# time-out or out-of-memory; the input that found it is kept under
# tests/fuzz/regressions/<target>/, and the normal test run (the
# fuzz_replay_<library>_tests suites) replays it from then on. Prints each
# target's executions per second.
#
#   scripts/fuzz.sh [SECONDS]        FUZZ_JOBS=N runs N targets at once
#                                    FUZZ_TARGETS="a b" builds and runs only those
#                                    FUZZ_BUILD=0 runs what is built
#                                    FUZZ_RUN=0 only builds
#
# Adding a target for a new reader:
#   1. tests/fuzz/<name>.cpp: one LLVMFuzzerTestOneInput that hands the bytes
#      to the reader the way the client receives them (game bytes as they
#      come, bridge arguments as UTF-8). Copy any small target in the folder.
#   2. One line in tests/fuzz/CMakeLists.txt:
#        keldmark_fuzz_target(<name> LINK <library> SEEDS fixtures/<folder>)
#   3. Optional: tests/fuzz/dict/<name>.dict (its markers, one "token" a line,
#      in windows-1251 for game pages) and small seeds in tests/fuzz/seeds/<name>/.
# The plain build then replays its seeds at once; this script fuzzes it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
# Half the cores (each run may take 2 GB), but two at once even on two cores.
jobs=${FUZZ_JOBS:-$(( $(nproc) > 4 ? $(nproc) / 2 : 2 ))}
root=$PWD

list=build/fuzz/fuzz_targets.tsv
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  cmake --preset fuzz >/dev/null
  # Only the targets (and the libraries under them), not the client.
  build_targets=()
  while IFS=$'\t' read -r name _; do
    if [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" $name "* ]]; then
      build_targets+=("fuzz_$name")
    fi
  done <"$list"
  cmake --build --preset fuzz -j "$(bash scripts/build_jobs.sh)" --target "${build_targets[@]}"
fi
[ "${FUZZ_RUN:-1}" != 0 ] || exit 0

work=build/fuzz/runs
mkdir -p "$work"

run_target() {
  local name=$1 binary=$2 seeds=$3
  local corpus="$root/build/fuzz/corpus/$name" found="$work/$name.found"
  local log="$work/$name.log" dict="$root/tests/fuzz/dict/$name.dict"
  mkdir -p "$corpus" "$found"
  local args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -max_len=32768
    -print_final_stats=1 -artifact_prefix="$found/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  # The regression inputs come first among the read-only folders: each run
  # replays them under the sanitizers before it mutates anything.
  local dirs=("$corpus")
  [ -d "$root/tests/fuzz/regressions/$name" ] && dirs+=("$root/tests/fuzz/regressions/$name")
  IFS=: read -r -a seed_dirs <<<"$seeds"
  for d in "${seed_dirs[@]}"; do [ -d "$d" ] && dirs+=("$d"); done
  local status=0
  "$binary" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
  local rate
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:" "$log"; then
    mkdir -p "$root/tests/fuzz/regressions/$name"
    for f in "$found"/*; do
      [ -f "$f" ] && cp "$f" "$root/tests/fuzz/regressions/$name/$(basename "$f")"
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
while IFS=$'\t' read -r name binary seeds; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  selected+=("$name" "$binary" "$seeds")
done <"$list"

echo "fuzzing $(( ${#selected[@]} / 3 )) targets for ${seconds}s each, $jobs at once"
failed=0
printf '%s\n' "${selected[@]}" | xargs -d '\n' -n 3 -P "$jobs" bash -c 'run_target "$@"' _ || failed=1
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found faults: the inputs are under tests/fuzz/regressions/" >&2
  exit 1
fi
