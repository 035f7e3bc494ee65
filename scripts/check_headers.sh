#!/usr/bin/env bash
# Compiles every header of the libraries on its own (cmake/headers_alone.cmake),
# in the optimised build's folder, through the compiler cache, and prints the
# time it took. A header that needs what another include brought in first
# fails with the compiler's error.
#   check_headers.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(bash scripts/build_jobs.sh)}
started=$SECONDS
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build --preset default --target keldmark_headers_alone -j "$jobs" -- -k 0
echo "headers alone: $(find src/common src/runtime src/platform src/ruzad_ived src/rozuz_ovezoz src/app -name '*.hpp' | wc -l) headers in $((SECONDS - started)) s"
